#include "routes.hpp"

namespace vesk::local {

void installProjectRoutes(Service&) {}

}  // namespace vesk::local
