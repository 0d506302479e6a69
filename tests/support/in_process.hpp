#pragma once

#include <string>

#include "api/config.hpp"
#include "fakes.hpp"
#include "replies.hpp"
#include "service_fixture.hpp"

namespace vesk::testing {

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

    TestContext t;
    api::Config config;
};

}  // namespace vesk::testing
