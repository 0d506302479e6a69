#pragma once

#include <utility>

#include "api/apps.hpp"
#include "api/config.hpp"
#include "base/context.hpp"
#include "base/error.hpp"
#include "commands/flags.hpp"

namespace vesk::commands {

// The project that --project names, or else the folder's link; with the arguments left over.
Result<std::pair<Args, api::App>> project(Context& ctx, api::Config& config, const Args& args);

}  // namespace vesk::commands
