#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "process.hpp"
#include "routes.hpp"
#include "sandbox.hpp"
#include "service.hpp"

namespace vesk::testing {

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
        std::lock_guard lock(service.mutex());
        service.state().access[access] = service.state().account.email;
        service.state().refresh[refresh] = {};
    }

    // Gives the account the project "web" (app_1) and links the work folder to it.
    void linkWebApp() {
        {
            std::lock_guard lock(service.mutex());
            local::AppRecord app;
            app.id = "app_1";
            app.name = "web";
            app.subdomain = "web.apps.example.test";
            service.state().apps.push_back(app);
        }
        sandbox.write(".vesk/project.json", "{\n  \"id\": \"app_1\",\n  \"name\": \"web\"\n}");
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
};

}  // namespace vesk::testing
