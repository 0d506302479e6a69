#include "routes.hpp"

namespace vesk::local {

void installRuntimeLogRoutes(Service&) {}

}  // namespace vesk::local
