#pragma once

#include "base/error.hpp"
#include "commands/flags.hpp"
#include "main/command_table.hpp"

namespace vesk::entry {

// Whether -h or --help stands among the words before a "--".
bool asksForHelp(const commands::Args& words);

// Refuses a word before a "--" that begins with "-" and that `command` does not take. `typed`
// is the command word as given, `words` what follows it.
Status checkOptions(const Command& command, std::string_view typed, const commands::Args& words);

}  // namespace vesk::entry
