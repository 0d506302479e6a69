#pragma once

#include <string>

#include "main/command_table.hpp"

namespace vesk::entry {

// One command's help: its usage line, what it does, its subcommands and options, examples.
std::string commandHelp(const Command& command);

}  // namespace vesk::entry
