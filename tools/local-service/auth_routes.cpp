#include "routes.hpp"

namespace vesk::local {

void installAuthRoutes(Service&) {}

}  // namespace vesk::local
