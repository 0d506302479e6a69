// Following a runtime log in-process, against the local service, with a clock whose sleeps return
// at once: the polls are real requests, the 3-second waits are not.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/logs.hpp"
#include "fakes.hpp"
#include "service_fixture.hpp"

namespace vesk::testing {
namespace {

local::Reply reply(int status, std::string body) {
    local::Reply r;
    r.status = status;
    r.body = std::move(body);
    return r;
}

class LogsFollowTest : public ServiceTest {
  protected:
    void SetUp() override {
        ServiceTest::SetUp();
        signIn();
        {
            std::lock_guard lock(service.mutex());
            local::AppRecord app;
            app.id = "a1";
            app.name = "web";
            app.runtimeState = "running";
            service.state().apps.push_back(app);
        }
        tc.platform.config = sandbox.config();
        tc.platform.cwd = sandbox.work();
        tc.platform.vars["VESK_API_URL"] = service.api();
        tc.platform.vars["HOME"] = sandbox.home().string();
    }

    void poll(const std::string& logs) {
        service.script("GET", "/apps/a1/logs?tail=200",
                       reply(200, nlohmann::json{{"logs", logs}}.dump()));
    }
    void pollFails() {
        service.script(
            "GET", "/apps/a1/logs?tail=200",
            reply(503, R"({"error": {"code": "unavailable", "message": "logs are resting"}})"));
    }
    std::size_t polls() const { return service.requests("GET", "/apps/a1/logs?tail=200").size(); }

    TestContext tc;
};

TEST_F(LogsFollowTest, EachLineIsPrintedOnceAcrossPolls) {
    poll("a\nb\nc\nd\n");
    poll("c\nd\ne\nf\n");  // the window slid by two and overlaps by two
    poll("f\ng\nh\ni\n");  // slid by three, overlaps by one
    pollFails();
    auto result = commands::logs(tc.ctx, {"-f", "--project", "a1"});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().status(), 503);
    EXPECT_EQ(tc.out.str(), "a\nb\nc\nd\ne\nf\ng\nh\ni\n");
    EXPECT_EQ(tc.err.str(), "");
    EXPECT_EQ(polls(), 4u);
    EXPECT_EQ(tc.clock.slept, std::chrono::seconds(9));
}

TEST_F(LogsFollowTest, WindowsThatShareNothingArePrintedWhole) {
    // More lines came between two polls than one window holds: the gap is not shown.
    poll("a\nb\n");
    poll("x\ny\n");
    poll("x\ny\n");  // nothing new
    poll("");        // the app's log was emptied
    poll("z\n");
    pollFails();
    auto result = commands::logs(tc.ctx, {"--follow", "--project", "a1"});
    ASSERT_FALSE(result);
    EXPECT_EQ(tc.out.str(), "a\nb\nx\ny\nz\n");
    EXPECT_EQ(polls(), 6u);
}

TEST_F(LogsFollowTest, SecondFollowSwitchIsAnIgnoredWord) {
    poll("one\n");
    poll("one\ntwo\n");
    pollFails();
    auto result = commands::logs(tc.ctx, {"-f", "--follow", "--project", "a1"});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().status(), 503);
    EXPECT_EQ(tc.out.str(), "one\ntwo\n");
    EXPECT_EQ(polls(), 3u);
}

TEST_F(LogsFollowTest, WithoutFollowOnePollIsAll) {
    poll("one\n");
    auto result = commands::logs(tc.ctx, {"--project", "a1", "--follow=yes"});
    EXPECT_TRUE(result);
    EXPECT_EQ(tc.out.str(), "one\n");
    EXPECT_EQ(tc.clock.slept, std::chrono::seconds(0));
}

// A clock that takes the app away after a number of waits, keeping what its log held, so that
// following the local service's own growing log comes to an end.
class RemovingClock final : public Clock {
  public:
    RemovingClock(local::Service& service, int waits) : service_(service), waits_(waits) {}
    std::chrono::system_clock::time_point now() override {
        return std::chrono::system_clock::now();
    }
    void sleep(std::chrono::milliseconds) override {
        if (--waits_ > 0) return;
        std::lock_guard lock(service_.mutex());
        for (const auto& line : service_.state().app("a1")->runtimeLog) written += line + "\n";
        service_.state().apps.clear();
    }

    std::string written;

  private:
    local::Service& service_;
    int waits_;
};

TEST_F(LogsFollowTest, FollowingTheGrowingLogOfTheLocalService) {
    RemovingClock clock(service, 5);
    Context ctx{{tc.in, tc.out, tc.err}, tc.platform, tc.http, clock, tc.run};
    auto result = commands::logs(ctx, {"-f", "--project", "a1"});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().status(), 404);
    EXPECT_EQ(polls(), 6u);
    // Five answered polls, each finding the log grown: all the app wrote, once and in order.
    EXPECT_GT(std::count(clock.written.begin(), clock.written.end(), '\n'), 5);
    EXPECT_EQ(tc.out.str(), clock.written);
}

}  // namespace
}  // namespace vesk::testing
