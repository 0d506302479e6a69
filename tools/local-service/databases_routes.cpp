#include "routes.hpp"

namespace vesk::local {

void installDatabaseRoutes(Service&) {}

}  // namespace vesk::local
