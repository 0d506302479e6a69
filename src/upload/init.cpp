#include "upload/init.hpp"

#include "commands/pending.hpp"

namespace vesk::upload {

Status initProject(Context&, const commands::Args&) { return commands::notBuilt("init"); }

}  // namespace vesk::upload
