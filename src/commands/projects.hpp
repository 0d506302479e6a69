#pragma once

#include "base/context.hpp"
#include "base/error.hpp"
#include "commands/flags.hpp"

namespace vesk::commands {

// Lists the projects; with --json, as a JSON array of App records.
Status projects(Context& ctx, const CommandLine& args);
Status link(Context& ctx, const CommandLine& args);
Status unlink(Context& ctx);
Status status(Context& ctx, const CommandLine& args);

}  // namespace vesk::commands
