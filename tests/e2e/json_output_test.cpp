// --json on the read commands: the whole of standard output, parsed line by line by a JSON reader,
// and nothing on standard error.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/logs.hpp"
#include "in_process.hpp"
#include "main/option_taking.hpp"
#include "projects_fixture.hpp"

namespace vesk::testing {
namespace {

// One reply to register with the local service before a run. The target includes the query string,
// so a different limit or tail value is a different target; the table test serves the body with
// status 200.
struct Scripted {
    std::string method;
    std::string target;
    std::string body;
};

// One command line and the exact bytes it must print. Where replies is empty, as for env --json,
// the answer comes from the project and database that SetUp gives.
struct JsonCase {
    std::vector<std::string> args;
    std::vector<Scripted> replies;
    // "{API}" stands for the local service's API address.
    std::string out;
};

// A signed-in folder linked to "web" (a1), with variables and a database at the service.
class JsonOutputTest : public ProjectsTest {
  protected:
    // The variables are listed with Z_KEY first while the expected output starts with A_KEY, so
    // the env cases pin the order of names and not the order written here.
    void SetUp() override {
        ProjectsTest::SetUp();
        given
            .project({.id = "a1",
                      .name = "web",
                      .subdomain = "web.example.test",
                      .runtimeState = "RUNNING",
                      .env = {{"Z_KEY", "secret-z"}, {"A_KEY", "secret-a"}}})
            .linkedTo(sandbox.work());
        // The positions are id, name, type and version, as the db --json case prints them; the
        // "running" status in that output is not set here.
        given.database({"db1", "shop", "postgres", "16"});
    }
};

// Each search starts again at the beginning, so the loop ends only because the address does not
// itself contain "{API}". The 5 is the length of that marker.
std::string withApi(std::string text, const std::string& api) {
    for (std::size_t at; (at = text.find("{API}")) != std::string::npos;) text.replace(at, 5, api);
    return text;
}

// Every line of `out` is one JSON document.
void expectJsonLines(const std::string& out) {
    // An empty string fails here as well, so a caller that may have no output must check first. A
    // failed ASSERT returns from this helper only; the calling test goes on.
    ASSERT_TRUE(out.ends_with('\n')) << out;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        // With exceptions turned off, parse returns a discarded value for bad input, so a broken
        // line is reported with its text and the remaining lines are still checked. A blank line
        // in the middle counts as broken too.
        EXPECT_FALSE(nlohmann::json::parse(line, nullptr, false).is_discarded()) << line;
    }
}

// The closing brace is left off on purpose: the status cases append it together with the
// "latest_deployment" key. An app whose reply has no git must still show the key, as null.
const std::string kWeb =
    R"({"id":"a1","name":"web","subdomain":"web.example.test","git":null,)"
    R"("runtime":{"state":"RUNNING","live_commit":""},"url":"https://web.example.test")";

const std::string kApps =
    R"([{"id":"a1","name":"web","subdomain":"web.example.test","runtime":{"state":"RUNNING",)"
    R"("live_commit":"abc"}},{"id":"a2","name":"api\u001b[31m <b>","extra":1,)"
    R"("git":{"repo":"https://git.example.test/api.git"}}])";
const std::string kAppsOut =
    R"([{"id":"a1","name":"web","subdomain":"web.example.test","git":null,)"
    R"("runtime":{"state":"RUNNING","live_commit":"abc"},"url":"https://web.example.test",)"
    R"("linked":true},{"id":"a2","name":"api\u001b[31m \u003cb\u003e","subdomain":"",)"
    R"("git":{"repo":"https://git.example.test/api.git","branch":""},)"
    R"("runtime":{"state":"","live_commit":""},"url":"","linked":false}])"
    "\n";

// What status must make of the scripted deployment below: the reply has no reason, so it appears
// as "", and the bell character stays escaped. There is no newline because the case closes the
// outer object after it.
const std::string kFailed =
    R"({"id":"d1","state":"FAILED","commit":"0123456789abcdef","commit_message":"fix \u003cb\u003e",)"
    R"("user_message":"boom\u0007","reason":"","created_at":"2026-01-02T03:04:05Z",)"
    R"("queue_ahead":null})";

TEST_F(JsonOutputTest, EachReadCommandWritesItsDataAsJson) {
    // Comparison is by exact text, so key order, escaping and the last newline all count. In the
    // runtime log case the trailing line ends vanish and two objects remain, with control
    // characters kept as escapes instead of being removed. An empty log prints nothing at all, not
    // an empty object.
    const JsonCase cases[] = {
        {{"whoami", "--json"},
         {},
         R"({"email":"dev@example.com","username":"dev","plan":"hobby","api":"{API}"})"
         "\n"},
        {{"projects", "--json"}, {{"GET", "/apps?limit=100", kApps}}, kAppsOut},
        {{"ls", "--json"}, {{"GET", "/apps?limit=100", kApps}}, kAppsOut},
        {{"status", "--json"},
         {{"GET", "/apps/a1/deployments?limit=1",
           R"([{"id":"d1","state":"FAILED","commit":"0123456789abcdef","commit_message":"fix <b>",)"
           R"("user_message":"boom\u0007","created_at":"2026-01-02T03:04:05Z","queue_ahead":null}])"}},
         R"({"app":)" + kWeb + R"(},"latest_deployment":)" + kFailed + "}\n"},
        {{"status", "--project", "web", "--json"},
         {{"GET", "/apps/a1/deployments?limit=1", "[]"}},
         R"({"app":)" + kWeb +
             R"(},"latest_deployment":null})"
             "\n"},
        {{"env", "--json"},
         {},
         R"({"names":["A_KEY","Z_KEY"]})"
         "\n"},
        {{"env", "ls", "--json"},
         {},
         R"({"names":["A_KEY","Z_KEY"]})"
         "\n"},
        {{"db", "--json"},
         {},
         R"({"databases":[{"id":"db1","name":"shop","type":"postgres","version":"16",)"
         R"("status":"running"}]})"
         "\n"},
        {{"db", "list", "--json"},
         {{"GET", "/databases?limit=100", R"({"databases":[]})"}},
         R"({"databases":[]})"
         "\n"},
        {{"logs", "--json"},
         {{"GET", "/apps/a1/logs?tail=200", R"({"logs":"one\n\u001b[2Jtwo\u009b\ttab\n\n"})"}},
         R"({"line":"one"})"
         "\n"
         R"({"line":"\u001b[2Jtwo\u009b\ttab"})"
         "\n"},
        {{"logs", "--json"}, {{"GET", "/apps/a1/logs?tail=200", R"({"logs":""})"}}, ""},
        {{"logs", "--build", "--json"},
         {{"GET", "/apps/a1/deployments?limit=1", R"([{"id":"d1","state":"READY"}])"},
          {"GET", "/deployments/d1/logs", R"({"state":"READY","lines":["a","b <c>"]})"}},
         R"({"line":"a"})"
         "\n"
         R"({"line":"b \u003cc\u003e"})"
         "\n"
         R"({"deployment":{"id":"d1","state":"READY","commit":"","commit_message":"",)"
         R"("user_message":"","reason":"","created_at":"","queue_ahead":null}})"
         "\n"},
    };
    for (const auto& c : cases) {
        // Replies are registered just before their own run, because several cases use the same
        // target with different bodies. The build log case needs two: the list names d1, then d1's
        // log is fetched.
        for (const auto& s : c.replies) service.script(s.method, s.target, answer(200, s.body));
        auto r = vesk(c.args);
        // The message reads args[1], so every case needs at least two words.
        EXPECT_EQ(r.out, withApi(c.out, service.api())) << c.args[0] << " " << c.args[1];
        EXPECT_EQ(r.err, "") << c.args[0];
        EXPECT_EQ(r.status, 0) << c.args[0];
        // The empty log case rightly prints nothing, which expectJsonLines would reject.
        if (!r.out.empty()) expectJsonLines(r.out);
    }
}

// The steps build on each other: setting B_KEY gives A, B, Z; removing Z_KEY leaves A, B; setting
// C_KEY gives A, B, C. Moving one changes the names expected after it. The switch also changes
// place each time, as it must work before the assignment, after the name and ahead of the
// subcommand.
TEST_F(JsonOutputTest, EnvNeverWritesAValue) {
    // A change with --json answers with the names only, without the text confirmation.
    auto r = vesk({"env", "set", "--json", "B_KEY=secret-b"});
    EXPECT_EQ(r.out, R"({"names":["A_KEY","B_KEY","Z_KEY"]})"
                     "\n");
    EXPECT_EQ(r.status, 0) << r.err;
    r = vesk({"env", "unset", "Z_KEY", "--json"});
    EXPECT_EQ(r.out, R"({"names":["A_KEY","B_KEY"]})"
                     "\n");
    // A value typed through a pipe stays out of the output too.
    r = vesk({"env", "--json", "set", "C_KEY"}, "secret-c\n");
    EXPECT_EQ(r.out, R"({"names":["A_KEY","B_KEY","C_KEY"]})"
                     "\n");
    EXPECT_EQ(r.err, "");
    r = vesk({"env", "--json"});
    // Every value used in this test contains "secret", so one search covers them all.
    EXPECT_EQ(r.out.find("secret"), std::string::npos) << r.out;
    expectJsonLines(r.out);
}

TEST_F(JsonOutputTest, ErrorsStayOnStandardErrorWithNothingOnStandardOutput) {
    // The failing reply carries a well-formed error object; its message must reach the user as
    // plain text, with exit status 1, even though JSON was asked for.
    service.script("GET", "/apps/a1/deployments?limit=1",
                   answer(500, R"({"error":{"code":"oops","message":"deployments are resting"}})"));
    auto r = vesk({"status", "--json"});
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("deployments are resting"), std::string::npos) << r.err;
    EXPECT_EQ(r.status, 1);

    // In a query, --json is one of the words sent, not a switch.
    service.script("POST", "/databases/db1/query", answer(200, R"({"output":"1\n"})"));
    // The words after the database name are joined with a space, so "select" and "--json" arrive
    // as the query "select --json", and the output is the service's plain text.
    r = vesk({"db", "sql", "shop", "select", "--json"});
    EXPECT_EQ(r.out, "1\n");
    auto sent = service.requests("POST", "/databases/db1/query");
    // This must stop the test on a mismatch, since sent[0] is read next.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(sent[0].body)["query"], "select --json");
}

// Following a build as JSON lines, in-process with a clock whose sleeps return at once.
class FollowJsonTest : public InProcessTest {};

TEST_F(FollowJsonTest, QueuePositionsLinesAndTheFinalRecordAreOneObjectPerLine) {
    given.project({.id = "a1", .name = "web"});
    // The list is asked first to find the deployment; the four log replies below then answer
    // successive polls in the order they are registered.
    service.script("GET", "/apps/a1/deployments?limit=1",
                   answer(200, R"([{"id":"d1","state":"QUEUED"}])"));
    service.script("GET", "/deployments/d1/logs",
                   answer(200, R"({"state":"QUEUED","lines":[],"queue_ahead":1})"));
    service.script("GET", "/deployments/d1/logs",
                   answer(200, R"({"state":"QUEUED","lines":[],"queue_ahead":0})"));
    service.script("GET", "/deployments/d1/logs",
                   answer(200, R"({"state":"BUILDING","lines":["step 1"]})"));
    // Each reply holds the log from its start, so "step 1" comes a second time here and must not
    // be printed again; only the second entry is new.
    service.script("GET", "/deployments/d1/logs",
                   answer(200, R"({"state":"FAILED","lines":["step 1","\u001b]0;x\u0007bad"]})"));
    // Once the state is final the record is fetched on its own. It supplies "exit 1", which the
    // log replies do not have; its absent fields become "" or null.
    service.script("GET", "/deployments/d1",
                   answer(200, R"({"id":"d1","state":"FAILED","reason":"exit 1"})"));
    auto result =
        commands::logs(t.ctx, entry::commandLine("logs", {"--build", "--json", "--project", "a1"}));
    // The build failed, yet the command succeeds: following it to its end is what was asked.
    ASSERT_TRUE(result) << result.error().text();
    EXPECT_EQ(t.out.str(),
              "{\"queue_ahead\":1}\n"
              "{\"queue_ahead\":0}\n"
              "{\"line\":\"step 1\"}\n"
              "{\"line\":\"\\u001b]0;x\\u0007bad\"}\n"
              R"({"deployment":{"id":"d1","state":"FAILED","commit":"","commit_message":"",)"
              R"("user_message":"","reason":"exit 1","created_at":"","queue_ahead":null}})"
              "\n");
    EXPECT_EQ(t.err.str(), "");
    expectJsonLines(t.out.str());
}

}  // namespace
}  // namespace vesk::testing
