// Following a runtime log in-process, against the local service, with a clock whose sleeps return
// at once: the polls are real requests, the 3-second waits are not.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/logs.hpp"
#include "in_process.hpp"
#include "main/option_taking.hpp"

namespace vesk::testing {
namespace {

class LogsFollowTest : public InProcessTest {
  protected:
    void SetUp() override {
        InProcessTest::SetUp();
        given.project({.id = "a1", .name = "web", .runtimeState = "running"});
    }

    void poll(const std::string& logs) {
        service.script("GET", "/apps/a1/logs?tail=200",
                       answer(200, nlohmann::json{{"logs", logs}}.dump()));
    }
    // A failure that ends following at once (a gateway's 502, 503 or 504 would be tried again).
    void pollFails() {
        service.script(
            "GET", "/apps/a1/logs?tail=200",
            answer(500, R"({"error": {"code": "internal", "message": "logs are resting"}})"));
    }
    void pollDrops() {
        local::Reply dropped;
        dropped.drop = true;
        dropped.body = "{}";
        service.script("GET", "/apps/a1/logs?tail=200", dropped);
    }
    std::size_t polls() const { return service.requests("GET", "/apps/a1/logs?tail=200").size(); }
};

TEST_F(LogsFollowTest, EachLineIsPrintedOnceAcrossPolls) {
    poll("a\nb\nc\nd\n");
    poll("c\nd\ne\nf\n");  // the window slid by two and overlaps by two
    poll("f\ng\nh\ni\n");  // slid by three, overlaps by one
    pollFails();
    auto result = commands::logs(t.ctx, entry::commandLine("logs", {"-f", "--project", "a1"}));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().status(), 500);
    EXPECT_EQ(t.out.str(), "a\nb\nc\nd\ne\nf\ng\nh\ni\n");
    EXPECT_EQ(t.err.str(), "");
    EXPECT_EQ(polls(), 4u);
    EXPECT_EQ(t.clock.slept, std::chrono::seconds(9));
}

TEST_F(LogsFollowTest, AnOutageIsWaitedOut) {
    poll("a\nb\n");
    pollDrops();
    pollDrops();
    service.script("GET", "/apps/a1/logs?tail=200", answer(504, "<html>timeout</html>"));
    poll("b\nc\n");
    pollFails();
    auto result = commands::logs(t.ctx, entry::commandLine("logs", {"-f", "--project", "a1"}));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text(), "logs are resting");
    EXPECT_EQ(t.out.str(), "a\nb\nc\n");
    EXPECT_EQ(polls(), 6u);
    EXPECT_EQ(t.clock.slept, std::chrono::seconds(3 + 1 + 2 + 3 + 3));
}

TEST_F(LogsFollowTest, AMinuteOfFailuresEndsItWithWhereTheAppGoesOn) {
    poll("a\n");
    service.always("GET", "/apps/a1/logs?tail=200",
                   answer(503, R"({"error": {"code": "busy", "message": "try later"}})"));
    auto result = commands::logs(t.ctx, entry::commandLine("logs", {"-f", "--project", "a1"}));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text(),
              "could not reach " + config.API +
                  " for a minute (try later): the app goes on at Orvandi; follow its log again "
                  "with vesk logs -f");
    EXPECT_EQ(result.error().status(), 503);
    EXPECT_EQ(t.out.str(), "a\n");
    EXPECT_EQ(polls(), 1u + 22u);
}

TEST_F(LogsFollowTest, WithoutFollowAFailureEndsItAtOnce) {
    pollDrops();
    auto result = commands::logs(t.ctx, entry::commandLine("logs", {"--project", "a1"}));
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().is(ErrorKind::Unreachable));
    EXPECT_TRUE(result.error().text().starts_with("could not reach " + config.API + ": "))
        << result.error().text();
    EXPECT_EQ(polls(), 1u);
    EXPECT_EQ(t.clock.slept, std::chrono::seconds(0));
}

TEST_F(LogsFollowTest, WindowsThatShareNothingArePrintedWhole) {
    // More lines came between two polls than one window holds: the gap is not shown.
    poll("a\nb\n");
    poll("x\ny\n");
    poll("x\ny\n");  // nothing new
    poll("");        // the app's log was emptied
    poll("z\n");
    pollFails();
    auto result =
        commands::logs(t.ctx, entry::commandLine("logs", {"--follow", "--project", "a1"}));
    ASSERT_FALSE(result);
    EXPECT_EQ(t.out.str(), "a\nb\nx\ny\nz\n");
    EXPECT_EQ(polls(), 6u);
}

TEST_F(LogsFollowTest, SecondFollowSwitchIsAnIgnoredWord) {
    poll("one\n");
    poll("one\ntwo\n");
    pollFails();
    auto result =
        commands::logs(t.ctx, entry::commandLine("logs", {"-f", "--follow", "--project", "a1"}));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().status(), 500);
    EXPECT_EQ(t.out.str(), "one\ntwo\n");
    EXPECT_EQ(polls(), 3u);
}

TEST_F(LogsFollowTest, WithoutFollowOnePollIsAll) {
    poll("one\n");
    auto result =
        commands::logs(t.ctx, entry::commandLine("logs", {"--project", "a1", "--follow=yes"}));
    EXPECT_TRUE(result);
    EXPECT_EQ(t.out.str(), "one\n");
    EXPECT_EQ(t.clock.slept, std::chrono::seconds(0));
}

// A clock that notes how long the app's log is at each wait and, at the last one, takes the app
// away with what its log held, so that following the local service's own log comes to an end.
class RemovingClock final : public Clock {
  public:
    RemovingClock(local::Service& service, int waits) : service_(service), waits_(waits) {}
    std::chrono::system_clock::time_point now() override {
        return std::chrono::system_clock::now();
    }
    void sleep(std::chrono::milliseconds) override {
        service_.edit([this](local::State& state) {
            lengths.push_back(state.app("a1")->runtimeLog.size());
            if (--waits_ > 0) return;
            written = state.app("a1")->runtimeLog;
            state.apps.clear();
        });
    }

    std::vector<std::size_t> lengths;
    std::vector<std::string> written;

  private:
    local::Service& service_;
    int waits_;
};

TEST_F(LogsFollowTest, FollowingTheGrowingLogOfTheLocalService) {
    // Longer than one window from the start, so every answer is a window that has slid a little.
    service.edit([](local::State& state) {
        for (int i = 0; i < 250; ++i)
            state.app("a1")->runtimeLog.push_back("seed #" + std::to_string(i));
    });
    RemovingClock clock(service, 5);
    Context ctx{{t.in, t.out, t.err}, t.platform, t.http, clock, t.run};
    auto result = commands::logs(ctx, entry::commandLine("logs", {"-f", "--project", "a1"}));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().status(), 404);
    EXPECT_EQ(polls(), 6u);
    // The first window's 200 lines, then what each later poll added: once each, in order.
    ASSERT_EQ(clock.lengths.size(), 5u);
    EXPECT_GT(clock.lengths.back(), clock.lengths.front());
    std::string expected;
    for (std::size_t i = clock.lengths.front() - 200; i < clock.written.size(); ++i)
        expected += clock.written[i] + "\n";
    EXPECT_EQ(t.out.str(), expected);
}

}  // namespace
}  // namespace vesk::testing
