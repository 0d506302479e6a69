#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "api/apps.hpp"
#include "api/config.hpp"
#include "base/context.hpp"
#include "base/error.hpp"
#include "create/analysis.hpp"

// The folder's .env file: its variables offered to a new project, with the settings the app needs.
namespace vesk::create {

// Variable names (upper case) and their values.
using Variables = std::map<std::string, std::string>;

// Whether a text can name a variable: an ASCII letter or "_", then ASCII letters, digits and "_".
// Checked by hand, in one pass: names come from files of any length.
bool variableName(std::string_view name);

// The most of a .env that is read, as for the files the analysis sends: variables fill a few
// kilobytes, and a file of gigabytes must not be taken into memory.
inline constexpr std::size_t kDotenvLimit = static_cast<std::size_t>(kDetectFileLimit);

// The variables of a .env file; an error only when the file cannot be read, or holds more than
// `limit` bytes (ErrorKind::TooLarge). Lines that do not parse are skipped.
Result<Variables> readDotenv(const std::filesystem::path& path, std::size_t limit = kDotenvLimit);

// The variables of root/.env that a new project is offered, read before the project is created:
// none when the file is missing, unreadable or without a valid line. One too large to be read
// is told in a notice, so that the user knows before anything is created.
Variables folderDotenv(Context& ctx, const std::filesystem::path& root);

// Offers the variables of the folder's .env (`dotenv`, from folderDotenv) to `app`, asks for the
// settings the analysis says are needed (typed without echo, as they are secrets) and saves them
// all in one request.
Status askEnv(Context& ctx, api::Config& config, Variables dotenv, const Analysis& analysis,
              const api::App& app);

}  // namespace vesk::create
