#include "commands/env.hpp"

#include "commands/pending.hpp"

namespace vesk::commands {

Status env(Context&, const Args&) { return notBuilt("env"); }

}  // namespace vesk::commands
