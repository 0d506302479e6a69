/*
 * Gathers the endpoint groups behind one call, to be made before the service starts, as start adds
 * the catch-all routes.
 */
#include "routes.hpp"

namespace vesk::local {

void installRoutes(Service& service) {
    installAuthRoutes(service);
    installProjectRoutes(service);
    installDeployRoutes(service);
    installSetupRoutes(service);
    installUploadRoutes(service);
    installEnvRoutes(service);
    installRuntimeLogRoutes(service);
    installDatabaseRoutes(service);
    installVersionRoutes(service);
}

}  // namespace vesk::local
