/*
 * Checks what vesk status prints for a project: its name and state, its address, its Git source,
 * and its latest deployment with the reason for a failure or its place in the queue. Tests put
 * projects and deployments into the local service, run the command and compare the output exactly.
 * Several also compare targets(), the requests in order, because the way a project is found
 * matters as much as the text. That record grows over a test, so a later check has to allow for
 * earlier runs.
 */
#include <gtest/gtest.h>

#include <optional>

#include "projects_fixture.hpp"

namespace vesk::testing {
namespace {

class Status : public ProjectsTest {};

// Forty digits, of which the output shows the first seven: 0123456.
const std::string kCommit = "0123456789abcdef0123456789abcdef01234567";

TEST_F(Status, InASubfolderOfALinkedFolder) {
    auto web = given.project(
        {.id = "a1", .name = "web", .subdomain = "web-a1.orvandi.app", .runtimeState = "RUNNING"});
    const std::string id =
        web.deployed({.state = "READY", .commit = kCommit, .commitMessage = "Add login"});
    // The link file holds an outdated name on purpose. The output must say "web", the name the
    // service gives, so only the id in the link counts.
    linkFolder(sandbox.work(), "a1", "old name");
    // Runs two levels below the linked folder, so the link has to be found by looking upwards.
    auto r = runIn("src/deep", {"status"});
    EXPECT_EQ(r.out,
              "web  RUNNING\n"
              "  https://web-a1.orvandi.app\n"
              "  latest deployment: READY 0123456 Add login\n"
              "  deployment id: " +
                  id + "\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    // With the id from the link, one lookup is enough and the project list is not needed. Only one
    // deployment is asked for, since only the latest is shown.
    EXPECT_EQ(targets(),
              (std::vector<std::string>{"GET /apps/a1", "GET /apps/a1/deployments?limit=1"}));
}

TEST_F(Status, NeverDeployed) {
    given.project({.id = "a1", .name = "web"}).linkedTo(sandbox.work());
    auto r = vesk({"status"});
    // With neither a runtime state nor a deployment, a fixed phrase takes the state's place and no
    // further lines follow.
    EXPECT_EQ(r.out, "web  not deployed yet\n");
    EXPECT_EQ(r.status, 0);
}

TEST_F(Status, LatestDeploymentLines) {
    struct Case {
        // userMessage and reason compete for the line below a failed deployment; want is the text
        // between the project line and the deployment id.
        std::string state, commit, message, userMessage, reason, want;
    };
    // A commit shorter than seven characters is shown whole, and an empty commit or message still
    // leaves its separating space: "BUILDING abc " and "READY  no commit". Only FAILED prints an
    // explanation, userMessage first and reason if that is empty. CANCELLED and READY print
    // neither, even when both are set.
    const Case cases[] = {
        {"READY", kCommit, "Add login", "", "", "  latest deployment: READY 0123456 Add login\n"},
        {"BUILDING", "abc", "", "", "", "  latest deployment: BUILDING abc \n"},
        {"READY", "0123456", "x", "", "", "  latest deployment: READY 0123456 x\n"},
        {"READY", "", "no commit", "", "", "  latest deployment: READY  no commit\n"},
        {"FAILED", kCommit, "Break it", "npm install failed", "exit status 1",
         "  latest deployment: FAILED 0123456 Break it\n  npm install failed\n"},
        {"FAILED", kCommit, "Break it", "", "exit status 1",
         "  latest deployment: FAILED 0123456 Break it\n  exit status 1\n"},
        {"FAILED", kCommit, "Break it", "", "", "  latest deployment: FAILED 0123456 Break it\n"},
        {"CANCELLED", kCommit, "Stop", "you cancelled it", "cancelled",
         "  latest deployment: CANCELLED 0123456 Stop\n"},
        {"READY", kCommit, "Fine", "ignored", "ignored too",
         "  latest deployment: READY 0123456 Fine\n"},
    };
    auto web = given.project({.id = "a1", .name = "web", .runtimeState = "RUNNING"});
    for (const Case& c : cases) {
        // Each round adds a deployment to the same project, so the new one must be reported as the
        // latest. Its id at the end of the output proves it.
        const std::string id = web.deployed({.state = c.state,
                                             .commit = c.commit,
                                             .commitMessage = c.message,
                                             .userMessage = c.userMessage,
                                             .reason = c.reason});
        auto r = vesk({"status", "--project", "a1"});
        EXPECT_EQ(r.out, "web  RUNNING\n" + c.want + "  deployment id: " + id + "\n")
            << c.state << " " << c.reason;
        EXPECT_EQ(r.status, 0);
    }
}

TEST_F(Status, GitSource) {
    given.project({.id = "a1",
                   .name = "web",
                   .subdomain = "web.orvandi.app",
                   .gitRepo = "https://github.com/u/web.git",
                   .gitBranch = "main",
                   .runtimeState = "RUNNING"});
    // Has no branch, which must be shown as "(default branch)" and not as empty brackets.
    given.project({.id = "a2",
                   .name = "api",
                   .gitRepo = "https://github.com/u/api.git",
                   .runtimeState = "RUNNING"});
    EXPECT_EQ(
        vesk({"status", "--project", "a1"}).out,
        "web  RUNNING\n  https://web.orvandi.app\n  from https://github.com/u/web.git (main)\n");
    // The flag is also accepted with an equals sign.
    EXPECT_EQ(vesk({"status", "--project=a2"}).out,
              "api  RUNNING\n  from https://github.com/u/api.git (default branch)\n");
}

TEST_F(Status, ProjectNamedInAnotherCaseResolvesThroughTheList) {
    // A second project in the list shows that the match is made by name and not by taking the
    // first entry.
    given.project({.id = "a1", .name = "other"});
    given.project({.id = "a2", .name = "Web", .runtimeState = "RUNNING"});
    auto r = vesk({"status", "--project", "WEB"});
    EXPECT_EQ(r.out, "Web  RUNNING\n");
    EXPECT_EQ(r.status, 0);
    // The given text is tried as an id first. When that finds nothing, the list is searched
    // without regard to case, and the deployments are then asked for with the id found, a2.
    EXPECT_EQ(targets(), (std::vector<std::string>{"GET /apps/WEB", "GET /apps?limit=100",
                                                   "GET /apps/a2/deployments?limit=1"}));

    // An unknown name ends with an error and prints nothing on the standard output.
    r = vesk({"status", "--project", "nope"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "vesk: no project \"nope\": run vesk projects\n");
    EXPECT_EQ(r.status, 1);
}

TEST_F(Status, IdentifiersTravelAsOnePathSegment) {
    // An id with a space, a slash and a non-ASCII letter, named in the link file.
    service.script(
        "GET", "/apps/my%20app%2F%C3%A9t%C3%A9",
        answer(200,
               R"({"data":{"id":"my app/été","name":"summer","runtime":{"state":"RUNNING"}}})"));
    service.script("GET", "/apps/my%20app%2F%C3%A9t%C3%A9/deployments?limit=1",
                   answer(200, R"({"data":[]})"));
    linkFolder(sandbox.work(), "my app/été", "summer");
    auto r = vesk({"status"});
    EXPECT_EQ(r.out, "summer  RUNNING\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);

    // A name of that kind given with --project is looked up directly first, then in the list.
    given.project({.id = "a7", .name = "Mon Café/Dév", .runtimeState = "RUNNING"});
    // Differs from the stored name only in the case of M and D. The é is the same on both sides,
    // so this says nothing about matching accented capitals.
    auto byName = vesk({"status", "--project", "mon café/dév"});
    EXPECT_EQ(byName.out, "Mon Café/Dév  RUNNING\n");
    auto all = targets();
    // Skips the two requests of the first run, which are still in the record.
    EXPECT_EQ(
        std::vector<std::string>(all.begin() + 2, all.end()),
        (std::vector<std::string>{"GET /apps/mon%20caf%C3%A9%2Fd%C3%A9v", "GET /apps?limit=100",
                                  "GET /apps/a7/deployments?limit=1"}));
}

TEST_F(Status, WithoutLinkOrFlag) {
    auto r = vesk({"status"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(
        r.err,
        "vesk: this folder is not linked to a project: run vesk link, or pass --project <name>\n");
    EXPECT_EQ(r.status, 1);
    // Without a link or a flag there is no project to ask about, so the command ends before any
    // request.
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(Status, AFailedDeploymentLookupKeepsTheLinesPrinted) {
    given.project(
        {.id = "a1", .name = "web", .subdomain = "web.orvandi.app", .runtimeState = "RUNNING"});
    // The path is scripted without a query and still answers the lookup that carries limit=1.
    service.script(
        "GET", "/apps/a1/deployments",
        answer(503, R"({"error":{"code":"busy","message":"deployments are unavailable"}})"));
    auto r = vesk({"status", "--project", "a1"});
    // The project's lines are already out when the second request fails. They stay, and the error
    // goes to the other stream.
    EXPECT_EQ(r.out, "web  RUNNING\n  https://web.orvandi.app\n");
    EXPECT_EQ(r.err, "vesk: deployments are unavailable\n");
    EXPECT_EQ(r.status, 1);
}

TEST_F(Status, TextFromTheServiceLosesControlCharacters) {
    // Puts control characters into each field that reaches the screen: escape, bell, backspace and
    // carriage return.
    auto web = given.project({.id = "a1",
                              .name = "we\x1b[1mb",
                              .subdomain = "web\x07.orvandi.app",
                              .gitRepo = "https://g/\x1b[2Jr.git",
                              .gitBranch = "ma\x08in",
                              .runtimeState = "RUN\rNING"});
    const std::string id = web.deployed({.state = "FAILED",
                                         .commit = kCommit,
                                         .commitMessage = "fix\x1b[0m it",
                                         .userMessage = "oops\x1b]8;;x\a"});
    auto r = vesk({"status", "--project", "a1"});
    // Only the control characters themselves are dropped. The printable rest of a sequence stays:
    // "we", an escape and "[1mb" come out as "we[1mb", which no longer changes the terminal.
    EXPECT_EQ(r.out,
              "we[1mb  RUNNING\n"
              "  https://web.orvandi.app\n"
              "  from https://g/[2Jr.git (main)\n"
              "  latest deployment: FAILED 0123456 fix[0m it\n"
              "  oops]8;;x\n"
              "  deployment id: " +
                  id + "\n");

    // The characters are written as JSON escapes, since a JSON string may not hold them raw. The
    // state must be cleaned before it is compared: only as QUEUED does it bring the queue line.
    service.script("GET", "/apps/a1/deployments",
                   answer(200, R"({"data":[{"id":"d\u001b[2J7","state":"QUE\u0007UED",)"
                               R"("queue_ahead":3}]})"));
    EXPECT_EQ(vesk({"status", "--project", "a1"}).out,
              "we[1mb  RUNNING\n"
              "  https://web.orvandi.app\n"
              "  from https://g/[2Jr.git (main)\n"
              "  latest deployment: QUEUED  \n"
              "  QUEUED, 3 ahead of it in the build queue\n"
              "  deployment id: d[2J7\n");
}

TEST_F(Status, AWaitingBuildShowsItsPlaceInTheQueue) {
    struct Case {
        std::string state;
        // Empty when the service gives no position, which is not the same as 0, the next build in
        // line.
        std::optional<int> ahead;
        std::string queueLine;
    };
    // 0 gets its own wording, and a queued build without a position prints no queue line at all.
    const Case cases[] = {
        {"QUEUED", 2, "  QUEUED, 2 ahead of it in the build queue\n"},
        {"QUEUED", 1, "  QUEUED, 1 ahead of it in the build queue\n"},
        {"QUEUED", 0, "  QUEUED, next in the build queue\n"},
        {"QUEUED", std::nullopt, ""},
        {"BUILDING", std::nullopt, ""},
        // A finished build's last known position says nothing any more.
        {"READY", 2, ""},
        {"FAILED", 1, ""},
    };
    auto web = given.project({.id = "a1", .name = "web", .runtimeState = "RUNNING"});
    for (const Case& c : cases) {
        const std::string id = web.deployed({.state = c.state,
                                             .commit = kCommit,
                                             .commitMessage = "Add login",
                                             .queueAhead = c.ahead});
        auto r = vesk({"status", "--project", "a1"});
        EXPECT_EQ(r.out, "web  RUNNING\n  latest deployment: " + c.state + " 0123456 Add login\n" +
                             c.queueLine + "  deployment id: " + id + "\n")
            << c.state;
        EXPECT_EQ(r.status, 0);

        // The text shows what the JSON holds.
        auto json = vesk({"status", "--project", "a1", "--json"});
        EXPECT_NE(json.out.find("\"id\":\"" + id + "\""), std::string::npos) << json.out;
        // A missing position must appear as null, not be left out. For READY with 2 the JSON still
        // holds the number that the text hides.
        const std::string ahead = c.ahead ? std::to_string(*c.ahead) : "null";
        // The closing brace ends the match, so an expected 2 cannot be satisfied by 20.
        EXPECT_NE(json.out.find("\"queue_ahead\":" + ahead + "}"), std::string::npos) << json.out;
    }
}

}  // namespace
}  // namespace vesk::testing
