/*
 * Declares the handler for listing, setting and removing a project's variables.
 */
#pragma once

#include "base/context.hpp"
#include "base/error.hpp"
#include "commands/flags.hpp"

namespace vesk::commands {

Status env(Context& ctx, const CommandLine& args);

}  // namespace vesk::commands
