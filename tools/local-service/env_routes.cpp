#include "routes.hpp"

namespace vesk::local {

void installEnvRoutes(Service&) {}

}  // namespace vesk::local
