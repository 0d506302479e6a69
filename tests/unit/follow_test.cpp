#include <gtest/gtest.h>

#include "commands/follow.hpp"
#include "in_process.hpp"

namespace vesk::commands {
namespace {

using namespace std::chrono_literals;
using testing::answer;
using testing::InProcessTest;

class Follow : public InProcessTest {
  protected:
    // A build in the stand-in service that waits `ahead` places, then logs `plan`, then ends.
    void addBuild(const std::string& id, std::optional<int> ahead, std::vector<std::string> plan,
                  std::string finalState = "READY") {
        given.deployment({.id = id,
                          .appId = "a1",
                          .commit = "0123456789abcdef",
                          .queueAhead = ahead,
                          .plan = std::move(plan),
                          .finalState = std::move(finalState)});
    }
    std::size_t polls(const std::string& id) {
        return service.requests("GET", "/deployments/" + id + "/logs").size();
    }
    std::string logAnswer(const std::string& state, const std::string& lines,
                          const std::string& more = "") {
        return R"({"data":{"state":")" + state + R"(","lines":)" + lines + more + "}}";
    }

    void SetUp() override {
        InProcessTest::SetUp();
        given.project({.id = "a1", .name = "web"});
    }
};

TEST_F(Follow, QueueThenEachLogLineOnceThenTheFinalRecord) {
    addBuild("d1", 2, {"step 1", "step 2", "step 3", "step 4", "step 5", "step 6", "step 7"});
    auto d = follow(t.ctx, config, "d1");
    ASSERT_TRUE(d) << d.error().text();
    EXPECT_EQ(t.out.str(),
              "⏳ In the build queue: 2 ahead of yours.\n"
              "⏳ In the build queue: 1 ahead of yours.\n"
              "⏳ In the build queue: yours is next.\n"
              "step 1\nstep 2\nstep 3\nstep 4\nstep 5\nstep 6\nstep 7\n");
    EXPECT_EQ(d->ID, "d1");
    EXPECT_EQ(d->State, "READY");
    EXPECT_TRUE(d->done());
    // Three queue polls and three log polls, 3 s apart, none after the last.
    EXPECT_EQ(polls("d1"), 6u);
    EXPECT_EQ(t.clock.slept, 15s);
    EXPECT_EQ(service.requests("GET", "/deployments/d1").size(), 1u);
    EXPECT_EQ(service.requests().back().target, "/deployments/d1");
    EXPECT_EQ(service.edit([](local::State& state) { return state.app("a1")->runtimeState; }),
              "RUNNING");
}

TEST_F(Follow, EndsOnEveryFinalState) {
    for (const char* state : {"READY", "FAILED", "CANCELLED"}) {
        const std::string id = std::string("d-") + state;
        addBuild(id, std::nullopt, {"only line"}, state);
        t.out.str("");
        t.clock.slept = 0ms;
        auto d = follow(t.ctx, config, id);
        ASSERT_TRUE(d) << d.error().text();
        EXPECT_EQ(d->State, state);
        EXPECT_EQ(t.out.str(), "only line\n");
        // Done on the first poll: no sleep at all.
        EXPECT_EQ(t.clock.slept, 0ms);
        EXPECT_EQ(polls(id), 1u);
    }
}

TEST_F(Follow, QueueLinesOnlyWhenThePositionChanges) {
    const std::string logs = "/deployments/d9/logs";
    for (int ahead : {2, 2, 1, 0, 0, 0}) {
        service.script("GET", logs,
                       answer(200, logAnswer("QUEUED", R"(["ignored while queued"])",
                                             R"(,"queue_ahead":)" + std::to_string(ahead))));
    }
    service.script(
        "GET", logs,
        answer(200, logAnswer("BUILDING", R"(["a","b","c","d"])", R"(,"queue_ahead":null)")));
    service.script("GET", logs,
                   answer(200, logAnswer("BUILDING", R"(["c","d","e","f"])")));  // a window
    service.script("GET", logs, answer(200, logAnswer("BUILDING", R"(["e","f"])")));
    service.script("GET", logs, answer(200, logAnswer("FAILED", R"(["x\u001b[31my","z"])")));
    service.script("GET", "/deployments/d9",
                   answer(200, R"({"id":"d9","state":"FAILED","reason":"exit 1"})"));
    auto d = follow(t.ctx, config, "d9");
    ASSERT_TRUE(d) << d.error().text();
    EXPECT_EQ(t.out.str(),
              "⏳ In the build queue: 2 ahead of yours.\n"
              "⏳ In the build queue: 1 ahead of yours.\n"
              "⏳ In the build queue: yours is next.\n"
              "a\nb\nc\nd\ne\nf\n"
              "e\nf\n"  // a shorter answer that is wholly the old tail counts as new
              "x[31my\nz\n");
    EXPECT_EQ(d->Reason, "exit 1");
    EXPECT_EQ(t.clock.slept, 3s * 9);
}

// A connection that drops: the answer breaks off after its headers.
local::Reply dropped() {
    local::Reply reply;
    reply.drop = true;
    reply.body = "{}";
    return reply;
}

TEST_F(Follow, AnOutageIsWaitedOutAndEachLineShownOnce) {
    const std::string logs = "/deployments/d5/logs";
    service.script("GET", logs, answer(200, logAnswer("BUILDING", R"(["one","two"])")));
    for (int i = 0; i < 4; ++i) service.script("GET", logs, dropped());
    service.script("GET", logs, answer(502, "<html>Bad Gateway</html>"));
    service.script("GET", logs, answer(503, R"({"error":{"code":"busy","message":"try later"}})"));
    service.script("GET", logs, answer(504, "<html>Gateway Timeout</html>"));
    service.script("GET", logs, answer(200, logAnswer("BUILDING", R"(["two","three"])")));
    service.script("GET", logs, dropped());
    service.script("GET", logs, answer(200, logAnswer("READY", R"(["two","three","four"])")));
    service.script("GET", "/deployments/d5", dropped());
    service.script("GET", "/deployments/d5", answer(200, R"({"id":"d5","state":"READY"})"));
    auto d = follow(t.ctx, config, "d5");
    ASSERT_TRUE(d) << d.error().text();
    EXPECT_EQ(d->State, "READY");
    EXPECT_EQ(t.out.str(), "one\ntwo\nthree\nfour\n");
    EXPECT_EQ(polls("d5"), 11u);
    // 3 s after an answer; 1 s, 2 s, then 3 s after failures in a row, counted anew after each
    // answer: also before the final record is fetched again.
    EXPECT_EQ(t.clock.slept, 3s + (1s + 2s + 3s * 5) + 3s + 1s + 1s);
    EXPECT_TRUE(service.scriptsUsed());
}

TEST_F(Follow, OtherFailuresEndItAtOnce) {
    for (int status : {500, 404, 400, 429}) {
        const std::string id = "e" + std::to_string(status);
        const std::string logs = "/deployments/" + id + "/logs";
        service.script("GET", logs, answer(200, logAnswer("BUILDING", R"(["one"])")));
        service.script("GET", logs,
                       answer(status, R"({"error":{"code":"no","message":"not today"}})"));
        t.out.str("");
        t.clock.slept = 0ms;
        auto d = follow(t.ctx, config, id);
        ASSERT_FALSE(d) << status;
        EXPECT_EQ(d.error().status(), status);
        EXPECT_EQ(d.error().text(), "not today");
        EXPECT_EQ(t.out.str(), "one\n");
        EXPECT_EQ(polls(id), 2u);
        EXPECT_EQ(t.clock.slept, 3s);
        EXPECT_TRUE(service.requests("GET", "/deployments/" + id).empty());
    }
}

TEST_F(Follow, AMinuteOfFailuresEndsItWithWhereTheBuildGoesOn) {
    const std::string goesOn =
        "): the build goes on at Orvandi; see how it ends with vesk status or vesk logs --build";
    struct Case {
        std::string id;
        local::Reply failure;
        std::string reason;  // empty: the connection's own words, whatever they are
    };
    const Case cases[] = {
        {"m1", dropped(), ""},
        {"m2", answer(503, R"({"error":{"code":"busy","message":"try later"}})"), "try later"},
        {"m3", answer(502, "<html>Bad Gateway</html>"), "the API answered HTTP 502"},
    };
    for (const Case& c : cases) {
        const std::string logs = "/deployments/" + c.id + "/logs";
        service.script("GET", logs, answer(200, logAnswer("BUILDING", R"(["one"])")));
        service.always("GET", logs, c.failure);
        t.out.str("");
        t.clock.slept = 0ms;
        auto d = follow(t.ctx, config, c.id);
        ASSERT_FALSE(d) << c.id;
        const std::string& text = d.error().text();
        const std::string start = "could not reach " + config.API + " for a minute (";
        EXPECT_TRUE(text.starts_with(start)) << text;
        EXPECT_TRUE(text.ends_with(goesOn)) << text;
        if (!c.reason.empty()) {
            EXPECT_EQ(text, start + c.reason + goesOn);
        }
        EXPECT_EQ(text.find('\n'), std::string::npos);
        // The last failure stays attached, for whoever tells the kinds apart.
        EXPECT_EQ(d.error().is(ErrorKind::Unreachable), c.reason.empty()) << c.id;
        EXPECT_EQ(d.error().status(), c.reason.empty() ? 0 : c.failure.status) << c.id;
        EXPECT_EQ(t.out.str(), "one\n");
        // Failures at 0, 1, 3, 6, ... 60 s after the first one, which is 3 s in.
        EXPECT_EQ(polls(c.id), 1u + 22u) << c.id;
        EXPECT_EQ(t.clock.slept, 3s + 60s) << c.id;
    }
}

TEST_F(Follow, AnExpiredTokenIsRenewedAndPollingGoesOn) {
    addBuild("d4", std::nullopt, {"one", "two", "three", "four"});
    config.Refresh = "test-refresh";
    // The service dates the tokens it issues by the real clock.
    t.clock.time = std::chrono::system_clock::now();
    service.script("GET", "/deployments/d4/logs", answer(401, R"({"error":"token expired"})"));
    auto d = follow(t.ctx, config, "d4");
    ASSERT_TRUE(d) << d.error().text();
    EXPECT_EQ(t.out.str(), "one\ntwo\nthree\nfour\n");
    EXPECT_NE(config.Access, "test-access");
    EXPECT_EQ(service.requests("POST", "/auth/refresh").size(), 1u);
    EXPECT_EQ(polls("d4"), 3u);
}

TEST_F(Follow, TheFinalFetchCanFail) {
    service.script("GET", "/deployments/d3/logs", answer(200, logAnswer("READY", "[]")));
    service.script("GET", "/deployments/d3", answer(404, "{}"));
    auto d = follow(t.ctx, config, "d3");
    ASSERT_FALSE(d);
    EXPECT_EQ(d.error().status(), 404);
}

TEST_F(Follow, GivesUpAfterSeventyMinutes) {
    service.always("GET", "/deployments/slow/logs",
                   answer(200, logAnswer("BUILDING", R"(["still going"])")));
    auto d = follow(t.ctx, config, "slow");
    ASSERT_FALSE(d);
    EXPECT_EQ(d.error().text(),
              "stopped following after 70 minutes: run vesk status to see how it ended");
    // Polls at 0 s, 3 s, ... 4197 s; at 4200 s the time is up.
    EXPECT_EQ(polls("slow"), 1400u);
    EXPECT_EQ(t.clock.slept, 70min);
    EXPECT_EQ(t.out.str(), "still going\n");
    EXPECT_TRUE(service.requests("GET", "/deployments/slow").empty());
}

TEST_F(Follow, IdentifierIsOnePathSegment) {
    service.script("GET", "/deployments/d%201%2F%C3%A9/logs",
                   answer(200, logAnswer("READY", "[]")));
    service.script("GET", "/deployments/d%201%2F%C3%A9",
                   answer(200, R"({"id":"d 1/é","state":"READY"})"));
    auto d = follow(t.ctx, config, "d 1/é");
    ASSERT_TRUE(d) << d.error().text();
    EXPECT_EQ(d->ID, "d 1/é");
}

}  // namespace
}  // namespace vesk::commands
