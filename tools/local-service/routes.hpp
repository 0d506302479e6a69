#pragma once

#include "service.hpp"

// The stateful endpoints, one group per file.
namespace vesk::local {

void installAuthRoutes(Service& service);
void installProjectRoutes(Service& service);
void installDeployRoutes(Service& service);
void installEnvRoutes(Service& service);
void installDatabaseRoutes(Service& service);
void installVersionRoutes(Service& service);

// Every group above.
void installRoutes(Service& service);

}  // namespace vesk::local
