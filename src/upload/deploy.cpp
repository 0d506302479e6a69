#include "upload/deploy.hpp"

#include "commands/pending.hpp"

namespace vesk::upload {

Status deploy(Context&, const commands::Args&) { return commands::notBuilt("deploy"); }

}  // namespace vesk::upload
