#include "commands/projects.hpp"

#include "commands/pending.hpp"

namespace vesk::commands {

Status projects(Context&) { return notBuilt("projects"); }
Status link(Context&, const Args&) { return notBuilt("link"); }
Status unlink(Context&) { return notBuilt("unlink"); }
Status status(Context&, const Args&) { return notBuilt("status"); }

}  // namespace vesk::commands
