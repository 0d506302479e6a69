#include "commands/logs.hpp"

#include "commands/pending.hpp"

namespace vesk::commands {

Status logs(Context&, const Args&) { return notBuilt("logs"); }

}  // namespace vesk::commands
