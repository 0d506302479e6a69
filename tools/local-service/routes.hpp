#pragma once

#include "service.hpp"

// The stateful endpoints, one group per file.
namespace vesk::local {

void installAuthRoutes(Service& service);      // device sign-in, approval page, refresh, logout, /me
void installProjectRoutes(Service& service);   // listing and reading projects and their deployments
void installDeployRoutes(Service& service);    // deployments, build logs and the simulated builds
void installSetupRoutes(Service& service);     // folder analysis, project creation, database link
void installUploadRoutes(Service& service);    // source uploads
void installEnvRoutes(Service& service);       // environment variables
void installRuntimeLogRoutes(Service& service);  // the running app's log
void installDatabaseRoutes(Service& service);  // databases, queries and commands
void installVersionRoutes(Service& service);   // version answers and release files

// Records as the service answers them.
nlohmann::json appJson(const AppRecord& app);
nlohmann::json deploymentJson(const DeploymentRecord& deployment);

// Every group above.
void installRoutes(Service& service);

}  // namespace vesk::local
