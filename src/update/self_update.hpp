#pragma once

#include "base/context.hpp"
#include "base/error.hpp"
#include "commands/flags.hpp"

namespace vesk::update {

// Installs the latest release in place of the running executable (--check: only tells).
Status update(Context& ctx, const commands::CommandLine& args);

// Removes what an earlier self-update left behind; reports nothing.
void cleanOld(Context& ctx);

}  // namespace vesk::update
