#pragma once

#include "base/error.hpp"
#include "commands/flags.hpp"
#include "main/command_table.hpp"

namespace vesk::entry {

// Whether -h or --help stands among the words before a "--".
bool asksForHelp(const commands::Args& words);

// Refuses what `command` does not take: a word before a "--" that begins with "-" and is none
// of its options, or more words than it takes. `typed` is the command word as given, `words`
// what follows it. The error names the word and, where one fits, what was probably meant.
Status checkArguments(const Command& command, std::string_view typed, const commands::Args& words);

}  // namespace vesk::entry
