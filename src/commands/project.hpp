#pragma once

#include <string>

#include "api/apps.hpp"
#include "api/config.hpp"
#include "base/context.hpp"
#include "base/error.hpp"

namespace vesk::commands {

// The project that `ref` (the --project value) names, or else the folder's link.
Result<api::App> project(Context& ctx, api::Config& config, std::string ref);

}  // namespace vesk::commands
