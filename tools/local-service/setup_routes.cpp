#include "routes.hpp"

namespace vesk::local {

void installSetupRoutes(Service&) {}

}  // namespace vesk::local
