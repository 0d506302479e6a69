#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "archive_reader.hpp"
#include "given.hpp"
#include "process.hpp"
#include "routes.hpp"
#include "sandbox.hpp"
#include "service.hpp"

namespace vesk::testing {

// A second service's settings: sign-ins are approved without anyone opening the page.
inline local::Options autoApprove() {
    local::Options options;
    options.autoApprove = true;
    return options;
}

// An end-to-end test: a sandboxed home and a local service of its own, started in-process.
// A test fails when a reply it scripted was never asked for.
class ServiceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        local::installRoutes(service);
        ASSERT_GT(service.start(), 0);
    }
    void TearDown() override {
        EXPECT_TRUE(service.scriptsUsed()) << "a scripted reply was never used";
    }

    // Writes a session file and makes the service accept its tokens.
    void signIn(const std::string& access = "test-access",
                const std::string& refresh = "test-refresh") {
        sandbox.signIn(service.api(), access, refresh);
        service.edit([&](local::State& state) {
            state.access[access] = state.account.email;
            state.refresh[refresh] = {};
        });
    }

    // The entries of the `index`-th archive uploaded to the project, in archive order, as GNU
    // tar lists them.
    std::vector<std::string> uploadedNames(const std::string& app, std::size_t index = 0) {
        auto uploads = service.requests("POST", "/apps/" + app + "/source");
        EXPECT_GT(uploads.size(), index);
        if (uploads.size() <= index) return {};
        return tarEntries(uploads[index].body, sandbox.root());
    }

    Launch launch(std::vector<std::string> args) const {
        return sandbox.launch(std::move(args), service.api());
    }

    // Runs vesk in the work folder with standard input a pipe holding `input`.
    Outcome vesk(std::vector<std::string> args, std::string input = "") const {
        Launch l = launch(std::move(args));
        l.input = std::move(input);
        return runPiped(l);
    }

    Sandbox sandbox;
    local::Service service;
    // What the service holds when the test starts: projects, deployments, databases, links.
    Given given{service};
};

}  // namespace vesk::testing
