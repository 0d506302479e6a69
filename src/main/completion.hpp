#pragma once

#include <string>
#include <string_view>

#include "base/context.hpp"
#include "base/error.hpp"
#include "commands/flags.hpp"

namespace vesk::entry {

// The completion script for "bash", "zsh" or "fish"; empty for any other shell.
std::string completionScript(std::string_view shell);

// The completion command: prints the script for the shell its first word names.
Status printCompletion(Context& ctx, const commands::CommandLine& args);

}  // namespace vesk::entry
