/*
 * Puts projects, deployments and databases straight into the local service's state, and links
 * folders to projects. Each change to the state goes through the service's `edit`, and a project's
 * handle keeps the id and name that later steps reuse.
 */
#include "given.hpp"

#include <gtest/gtest.h>

#include "create/link_file.hpp"

namespace vesk::testing {

void linkFolder(const std::filesystem::path& folder, const std::string& id,
                const std::string& name) {
    std::filesystem::create_directories(folder);
    auto written = create::writeLink(folder, create::Link{id, name});
    EXPECT_TRUE(written) << written.error().text();
}

const GivenProject& GivenProject::linkedTo(const std::filesystem::path& folder) const {
    linkFolder(folder, id_, name_);
    return *this;
}

std::string GivenProject::deployed(local::DeploymentRecord deployment) const {
    // Replaces whatever app id the caller's record carried, so the deployment belongs to this
    // project.
    deployment.appId = id_;
    return Given(service_).deployment(std::move(deployment));
}

GivenProject Given::project(local::AppRecord record) const {
    EXPECT_FALSE(record.id.empty()) << "a project needs an id";
    // Takes the id and name before the record is moved into the state below.
    GivenProject given(service_, record.id, record.name);
    service_.edit([&](local::State& state) { state.apps.push_back(std::move(record)); });
    return given;
}

std::string Given::deployment(local::DeploymentRecord record) const {
    return service_.edit([&](local::State& state) {
        // An id the test chose is kept; an empty one is filled from the state being edited.
        if (record.id.empty()) record.id = state.newId("d");
        state.deployments.push_back(record);
        return record.id;
    });
}

void Given::database(local::DatabaseRecord record) const {
    service_.edit([&](local::State& state) { state.databases.push_back(std::move(record)); });
}
}  // namespace vesk::testing
