#pragma once

#include <filesystem>
#include <string>
#include <utility>

#include "service.hpp"

namespace vesk::testing {

// Links `folder` to the project `id` named `name`, whether the service knows it or not: the link
// file written by vesk's own writer.
void linkFolder(const std::filesystem::path& folder, const std::string& id,
                const std::string& name);

// A project the account has at the local service, as a test put it there.
class GivenProject {
  public:
    GivenProject(local::Service& service, std::string id, std::string name)
        : service_(service), id_(std::move(id)), name_(std::move(name)) {}

    const std::string& id() const { return id_; }
    // Links `folder` to the project, with the link file written by vesk's own writer.
    const GivenProject& linkedTo(const std::filesystem::path& folder) const;
    // Adds a deployment of the project, its latest from now on; returns the deployment's id.
    std::string deployed(local::DeploymentRecord deployment) const;

  private:
    local::Service& service_;
    std::string id_;
    std::string name_;
};

// What a test starts from at the local service: the account's projects and their deployments,
// its databases, and folders linked to projects. Everything else goes through `service.edit`.
class Given {
  public:
    explicit Given(local::Service& service) : service_(service) {}

    // A project of the account, listed after those it has: the record as written (an id and a
    // name at least; no address unless `subdomain` names one).
    GivenProject project(local::AppRecord record) const;
    // A deployment, the latest of its project from now on; returns its id (a new one unless the
    // record has one).
    std::string deployment(local::DeploymentRecord record) const;
    // A database of the account, listed after those it has.
    void database(local::DatabaseRecord record) const;

  private:
    local::Service& service_;
};

}  // namespace vesk::testing
