#pragma once

#include "base/context.hpp"
#include "base/error.hpp"
#include "commands/flags.hpp"

namespace vesk::commands {

Status projects(Context& ctx);
Status link(Context& ctx, const Args& args);
Status unlink(Context& ctx);
Status status(Context& ctx, const Args& args);

}  // namespace vesk::commands
