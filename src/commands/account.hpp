#pragma once

#include "base/context.hpp"
#include "base/error.hpp"
#include "commands/flags.hpp"

namespace vesk::commands {

Status login(Context& ctx, const Args& args);
Status logout(Context& ctx);
Status whoami(Context& ctx);

}  // namespace vesk::commands
