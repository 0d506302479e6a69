#include "routes.hpp"

namespace vesk::local {

void installVersionRoutes(Service&) {}

}  // namespace vesk::local
