#pragma once

#include <optional>
#include <string>
#include <vector>

#include "replies.hpp"
#include "service_fixture.hpp"

namespace vesk::testing {

// End-to-end tests of commands that act on projects: a signed-in sandbox and helpers that put
// projects and deployments into the local service.
class ProjectsTest : public ServiceTest {
  protected:
    void SetUp() override {
        ServiceTest::SetUp();
        signIn();
    }

    static local::AppRecord app(std::string id, std::string name, std::string state = "",
                                std::string subdomain = "") {
        local::AppRecord a;
        a.id = std::move(id);
        a.name = std::move(name);
        a.runtimeState = std::move(state);
        a.subdomain = std::move(subdomain);
        return a;
    }
    void add(local::AppRecord a) {
        std::lock_guard lock(service.mutex());
        service.state().apps.push_back(std::move(a));
    }
    // Adds a deployment of the project in `state` as its latest; returns its id.
    std::string deployed(const std::string& appId, std::string state, std::string commit = "",
                         std::string message = "", std::string userMessage = "",
                         std::string reason = "", std::optional<int> queueAhead = std::nullopt) {
        local::DeploymentRecord d;
        std::lock_guard lock(service.mutex());
        d.id = service.state().newId("d");
        d.appId = appId;
        d.state = std::move(state);
        d.commit = std::move(commit);
        d.commitMessage = std::move(message);
        d.userMessage = std::move(userMessage);
        d.reason = std::move(reason);
        d.queueAhead = queueAhead;
        service.state().deployments.push_back(d);
        return d.id;
    }
    // Writes a link file below the work folder.
    void linkAt(const std::filesystem::path& rel, const std::string& id,
                const std::string& name = "x") {
        sandbox.write(rel / ".vesk" / "project.json",
                      "{\n  \"id\": \"" + id + "\",\n  \"name\": \"" + name + "\"\n}");
    }
    // Runs vesk in a folder below the work folder.
    Outcome runIn(const std::filesystem::path& rel, std::vector<std::string> args,
                  std::string input = "") {
        Launch l = launch(std::move(args));
        l.cwd = sandbox.work() / rel;
        std::filesystem::create_directories(l.cwd);
        l.input = std::move(input);
        return runPiped(l);
    }
    // The targets of every request the service received, in order.
    std::vector<std::string> targets() const {
        std::vector<std::string> out;
        for (const auto& r : service.requests()) out.push_back(r.method + " " + r.target);
        return out;
    }
};

}  // namespace vesk::testing
