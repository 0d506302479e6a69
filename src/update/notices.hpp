#pragma once

#include "base/context.hpp"
#include "base/error.hpp"
#include "commands/flags.hpp"

namespace vesk::update {

// Prints the notices about new versions and announcements that are due; never fails.
void notices(Context& ctx);

}  // namespace vesk::update
