#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "api/config.hpp"
#include "base/context.hpp"
#include "base/error.hpp"
#include "commands/app.hpp"
#include "create/analysis.hpp"

// The folder's .env file: its variables offered to a new project, with the settings the app needs.
namespace vesk::create {

// Variable names (upper case) and their values.
using Variables = std::map<std::string, std::string>;

// Whether a text can name a variable: an ASCII letter or "_", then ASCII letters, digits and "_".
// Checked by hand, in one pass: names come from files of any length.
bool variableName(std::string_view name);

// The variables of a .env file; an error only when the file cannot be read. Lines that do not
// parse are skipped.
Result<Variables> readDotenv(const std::filesystem::path& path);

// Offers the variables of root/.env to `app`, asks for the settings the analysis says are needed
// (typed without echo, as they are secrets) and saves them all in one request.
Status askEnv(Context& ctx, api::Config& config, const std::filesystem::path& root,
              const Analysis& analysis, const commands::App& app);

}  // namespace vesk::create
