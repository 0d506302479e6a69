#pragma once

#include <string>
#include <vector>

#include "replies.hpp"
#include "service_fixture.hpp"

namespace vesk::testing {

// End-to-end tests of commands that act on projects: a signed-in sandbox, runs in its subfolders
// and the requests the service received.
class ProjectsTest : public ServiceTest {
  protected:
    void SetUp() override {
        ServiceTest::SetUp();
        signIn();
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
