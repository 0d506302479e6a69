#pragma once

#include <string>

#include "api/config.hpp"
#include "fakes.hpp"
#include "service_fixture.hpp"

namespace vesk::testing {

// A scripted answer with this status and JSON body.
inline local::Reply answer(int status, std::string body) {
    local::Reply reply;
    reply.status = status;
    reply.body = std::move(body);
    return reply;
}

// A command driven in-process against the local service: string streams, a fake clock, the
// sandbox's work folder as the working folder, and a session the service accepts.
class InProcessTest : public ServiceTest {
  protected:
    void SetUp() override {
        ServiceTest::SetUp();
        signIn();
        t.platform.cwd = sandbox.work();
        t.platform.config = sandbox.config();
        config.API = service.api();
        config.Access = "test-access";
        config.Email = "dev@example.com";
    }

    // Adds a project to the end of the service's list.
    void addApp(const std::string& id, const std::string& name) {
        local::AppRecord app;
        app.id = id;
        app.name = name;
        std::lock_guard lock(service.mutex());
        service.state().apps.push_back(std::move(app));
    }

    TestContext t;
    api::Config config;
};

}  // namespace vesk::testing
