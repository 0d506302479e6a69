#include "update/notices.hpp"

#include "commands/pending.hpp"

namespace vesk::update {

void notices(Context&) {}

}  // namespace vesk::update
