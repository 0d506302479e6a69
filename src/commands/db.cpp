#include "commands/db.hpp"

#include "commands/pending.hpp"

namespace vesk::commands {

Status db(Context&, const Args&) { return notBuilt("db"); }

}  // namespace vesk::commands
