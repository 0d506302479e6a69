#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "commands/flags.hpp"
#include "main/command_table.hpp"

namespace vesk::entry {

// A command's options taken out of the words after its command word: once, in the order the
// command declares them, so an option's value that looks like another option is what the
// handler and the option check both see.
struct Taking {
    commands::CommandLine line;  // what the handler is given
    // Where each of line.words() stood among the words given.
    std::vector<std::size_t> places;
    // The options whose word was taken, in the command's order; a value option counts here
    // even with an empty value, and not when it stood alone.
    std::vector<const Option*> found;
};

Taking takeOptions(const Command& command, const commands::Args& given);

// What the handler of the command named `word` is given for these words, without the option
// check: for driving a handler directly.
commands::CommandLine commandLine(std::string_view word, const commands::Args& given);

}  // namespace vesk::entry
