#include "routes.hpp"

namespace vesk::local {

void installRoutes(Service& service) {
    installAuthRoutes(service);
    installProjectRoutes(service);
    installDeployRoutes(service);
    installEnvRoutes(service);
    installDatabaseRoutes(service);
    installVersionRoutes(service);
}

}  // namespace vesk::local
