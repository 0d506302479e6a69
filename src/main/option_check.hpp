#pragma once

#include "base/error.hpp"
#include "commands/flags.hpp"
#include "main/command_table.hpp"
#include "main/option_taking.hpp"

namespace vesk::entry {

// Whether -h or --help stands among the words before a "--".
bool asksForHelp(const commands::Args& words);

// Refuses what `command` does not take: a word its options left before a "--" that begins with
// "-" and is none of its options, or more words than it takes. `typed` is the command word as
// given. The error names the word and, where one fits, what was probably meant.
Status checkArguments(const Command& command, std::string_view typed, const Taking& taking);

}  // namespace vesk::entry
