#include "update/self_update.hpp"

#include "commands/pending.hpp"

namespace vesk::update {

Status update(Context&, const commands::Args&) { return commands::notBuilt("update"); }

void cleanOld(Context&) {}

}  // namespace vesk::update
