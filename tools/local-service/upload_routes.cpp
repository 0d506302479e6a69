#include "routes.hpp"

namespace vesk::local {

void installUploadRoutes(Service&) {}

}  // namespace vesk::local
