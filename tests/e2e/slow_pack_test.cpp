#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "fakes.hpp"
#include "given.hpp"
#include "main/option_taking.hpp"
#include "routes.hpp"
#include "sandbox.hpp"
#include "service.hpp"
#include "upload/deploy.hpp"

// A pack that takes longer than the exchange's time-out, sent to a service that takes each byte
// at once: the time-out counts from the archive's end, not from the start of the sending.
namespace vesk::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

local::Options discarding() {
    local::Options options;
    options.discardUploads = true;
    return options;
}

TEST(SlowPack, APackLongerThanTheTimeOutStillUploads) {
    Sandbox sandbox;
    local::Service service(discarding());
    local::installRoutes(service);
    ASSERT_GT(service.start(), 0);
    sandbox.signIn(service.api());
    service.edit([](local::State& state) { state.access["test-access"] = state.account.email; });
    Given(service).project({.id = "app_1", .name = "web"}).linkedTo(sandbox.work());
    // A gigabyte of zeros that takes no room on disk but takes the pack seconds: reading them,
    // deflating them, on a machine busy with other work or not.
    sandbox.write("disk.img", "");
    fs::resize_file(sandbox.work() / "disk.img", std::uintmax_t(1) << 30);

    TestContext t;
    t.platform.cwd = sandbox.work();
    t.platform.config = sandbox.config();
    SystemClock clock;
    Context ctx{t.ctx.io, t.platform, t.http, clock, t.run};
    const auto limit = 500ms;
    t.http.setTimeout(limit);

    const auto began = std::chrono::steady_clock::now();
    auto r = upload::deploy(ctx, entry::commandLine("deploy", {"--yes", "--detach"}));
    const auto took = std::chrono::steady_clock::now() - began;

    ASSERT_TRUE(r) << r.error().text();
    EXPECT_NE(t.out.str().find("\nUploaded. Building…\n"), std::string::npos) << t.out.str();
    // What makes this a test of the time-out at all.
    EXPECT_GT(took, 2 * limit) << "the pack was too quick to outlast the time-out";
}

}  // namespace
}  // namespace vesk::testing
