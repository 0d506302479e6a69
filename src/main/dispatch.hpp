#pragma once

#include <string>
#include <string_view>

#include "base/context.hpp"
#include "base/error.hpp"
#include "commands/flags.hpp"

namespace vesk::entry {

// Runs the command that the first argument names; returns the handler's error unchanged.
Status run(Context& ctx, const commands::Args& args);

// The dotted command name sent to the service with every request (env set gives env.set).
std::string commandName(const commands::Args& args);

// Whether the first argument is one after which no notices are shown.
bool skipsNotices(std::string_view first);
// Whether no notices are shown after this command line: a help or version word first, update,
// a command's help, an option the command does not take, or a command or option that sends
// nothing to the service (completion, deploy --dry-run).
bool skipsNotices(const commands::Args& args);

}  // namespace vesk::entry
