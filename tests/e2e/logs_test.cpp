#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "in_process.hpp"
#include "projects_fixture.hpp"

namespace vesk::testing {
namespace {

// A signed-in folder linked to the project "web" (id a1).
class LogsTest : public ProjectsTest {
  protected:
    void SetUp() override {
        ProjectsTest::SetUp();
        given.project({.id = "a1", .name = "web"}).linkedTo(sandbox.work());
    }

    void latestDeployment(const std::string& state) {
        service.script("GET", "/apps/a1/deployments?limit=1",
                       answer(200, R"([{"id": "d1", "state": ")" + state + R"("}])"));
    }
};

struct RuntimeCase {
    std::string logs;
    std::string out;
};

TEST_F(LogsTest, RuntimeLogIsPrintedWithoutTrailingLineEnds) {
    const RuntimeCase cases[] = {
        {"", ""},
        {"one\ntwo", "one\ntwo\n"},
        {"one\n\ntwo\n\n\n", "one\n\ntwo\n"},
        {"\n\n", "\n"},
        // Text from the service never reaches the terminal with control characters in it.
        {"\x1b[2Jok\tdone\r\n", "[2Jok\tdone\n"},
    };
    for (const auto& c : cases) {
        service.script("GET", "/apps/a1/logs?tail=200",
                       answer(200, nlohmann::json{{"logs", c.logs}}.dump()));
        auto r = vesk({"logs"});
        EXPECT_EQ(r.out, c.out) << c.logs;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
    EXPECT_EQ(service.requests("GET", "/apps/a1/logs?tail=200").size(), std::size(cases));
}

TEST_F(LogsTest, RuntimeLogOfTheLocalService) {
    auto r = vesk({"logs"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 0);
    service.edit([](local::State& state) { state.app("a1")->runtimeState = "running"; });
    r = vesk({"logs", "--project", "web"});
    std::string whole;
    for (const auto& line :
         service.edit([](local::State& state) { return state.app("a1")->runtimeLog; }))
        whole += line + "\n";
    EXPECT_NE(whole, "");
    EXPECT_EQ(r.out, whole);
    EXPECT_EQ(r.status, 0);
}

TEST_F(LogsTest, RuntimeLogErrorsAreReturned) {
    service.script("GET", "/apps/a1/logs",
                   answer(404, R"({"error": {"code": "not_found", "message": "app is gone"}})"));
    auto r = vesk({"logs"});
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("app is gone"), std::string::npos) << r.err;
    EXPECT_EQ(r.status, 1);
}

struct EndedCase {
    std::string state;
    std::string lines;
    std::string out;
};

TEST_F(LogsTest, EndedBuildLogIsPrintedOnceAsOneBlock) {
    const EndedCase cases[] = {
        {"READY", R"(["step 1", "", "\u001b[2Jdone"])", "step 1\n\n[2Jdone\n"},
        {"FAILED", R"(["npm ERR! missing script"])", "npm ERR! missing script\n"},
        {"CANCELLED", "[]", "\n"},
    };
    for (const auto& c : cases) {
        latestDeployment(c.state);
        service.script("GET", "/deployments/d1/logs",
                       answer(200, R"({"state": ")" + c.state + R"(", "lines": )" + c.lines + "}"));
        auto r = vesk({"logs", "--build"});
        EXPECT_EQ(r.out, c.out) << c.state;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
    EXPECT_EQ(service.requests("GET", "/deployments/d1/logs").size(), std::size(cases));
    // Printed once: the build was not followed, so its record was never fetched.
    EXPECT_TRUE(service.requests("GET", "/deployments/d1").empty());
}

TEST_F(LogsTest, UnfinishedBuildIsFollowedAsWithFollow) {
    for (const auto& args :
         std::vector<std::vector<std::string>>{{"logs", "--build"}, {"logs", "-f", "--build"}}) {
        latestDeployment(args.size() == 2 ? "BUILDING" : "READY");
        service.script("GET", "/deployments/d1/logs",
                       answer(200, R"({"state": "FAILED", "lines": ["compile", "error: x"]})"));
        service.script("GET", "/deployments/d1", answer(200, R"({"id": "d1", "state": "FAILED"})"));
        auto r = vesk(args);
        // What follow prints and nothing of its own; a failed build still ends following normally.
        EXPECT_EQ(r.out, "compile\nerror: x\n") << args.size();
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
    EXPECT_EQ(service.requests("GET", "/deployments/d1").size(), 2u);
}

// The service out of reach for a moment while the build is followed: the connection drops, then
// the gateway in front answers 503. Piped output says nothing of it. (Real waits of 1 s and 2 s:
// the program's own clock.)
TEST_F(LogsTest, FollowingABuildOutlastsAShortOutage) {
    latestDeployment("BUILDING");
    const std::string logs = "/deployments/d1/logs";
    local::Reply dropped;
    dropped.drop = true;
    dropped.body = R"({"state": "BUILDING", "lines": []})";
    service.script("GET", logs, dropped);
    service.script("GET", logs, answer(503, "<html>503 Service Temporarily Unavailable</html>"));
    service.script("GET", logs,
                   answer(200, R"({"state": "READY", "lines": ["compile", "start"]})"));
    service.script("GET", "/deployments/d1", answer(200, R"({"id": "d1", "state": "READY"})"));
    auto r = vesk({"logs", "--build"});
    EXPECT_EQ(r.out, "compile\nstart\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(service.requests("GET", logs).size(), 3u);
    EXPECT_TRUE(service.scriptsUsed());
}

TEST_F(LogsTest, ProjectWithoutDeploymentHasNoBuildLog) {
    service.script("GET", "/apps/a1/deployments?limit=1", answer(200, "[]"));
    auto r = vesk({"logs", "--build"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "vesk: this project has no deployment yet\n");
    EXPECT_EQ(r.status, 1);
}

TEST_F(LogsTest, SwitchesAreTakenBeforeTheProject) {
    // --build is a switch first, which leaves --project as the last word: the link decides.
    latestDeployment("READY");
    service.script("GET", "/deployments/d1/logs",
                   answer(200, R"({"state": "READY", "lines": ["built"]})"));
    auto r = vesk({"logs", "--project", "--build"});
    EXPECT_EQ(r.out, "built\n");
    EXPECT_EQ(r.status, 0);

    // Only the first follow switch is taken; the second is an ordinary word, here --project's
    // value.
    r = vesk({"logs", "--project", "--follow", "-f"});
    EXPECT_EQ(r.err, "vesk: no project \"-f\": run vesk projects\n");
    EXPECT_EQ(r.status, 1);

    // A word that is not a flag names no project: it is refused, even where no link is.
    Launch l = launch({"logs", "web"});
    l.cwd = sandbox.home();
    r = runPiped(l);
    EXPECT_EQ(r.err,
              "vesk: unexpected argument \"web\" for vesk logs: did you mean --project web?\n");
    EXPECT_EQ(r.status, 1);
}

TEST_F(LogsTest, SignInComesFirst) {
    std::filesystem::remove(sandbox.session());
    auto r = vesk({"logs", "--project", "web"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(service.requests().empty());
}

}  // namespace
}  // namespace vesk::testing
