#include "routes.hpp"

namespace vesk::local {

void installDeployRoutes(Service&) {}

}  // namespace vesk::local
