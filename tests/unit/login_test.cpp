/*
 * Scripts a local service's answers to the start and poll requests of a sign-in, runs login
 * against them, and compares the printed text, the requests received, the seconds slept and the
 * session left behind. Scripted poll answers are handed out in the order they were queued, so
 * their order is the course of the sign-in being tested. One start answer serves one login, which
 * is why a test that signs in twice queues two. The last test needs no service: it calls the check
 * on the approval page's address directly.
 */
#include <gtest/gtest.h>

#include "api/config.hpp"
#include "commands/account.hpp"
#include "fakes.hpp"
#include "main/option_taking.hpp"
#include "replies.hpp"
#include "service_fixture.hpp"

// The sign-in command driven in-process: the real client against the local service, with a
// clock whose sleeps return at once so that the waits can be read off it.
namespace vesk::commands {
namespace {

using local::Reply;
using std::chrono::milliseconds;

// A pointer to the shared helper, not a wrapper: default arguments do not work through a pointer,
// so status and body are both passed at each call.
const auto reply = &vesk::testing::answer;

// The body of an approving poll. The two tokens and the address are looked for again in the saved
// session and in the "Signed in as" line, so a change here must be made there too.
const std::string kApproved =
    R"({"data":{"tokens":{"access_token":"acc-1","refresh_token":"ref-1"},"user":{"email":"ada@example.com"}}})";

class Login : public testing::ServiceTest {
  protected:
    // The base runs first, before sandbox and service are read. Config directory and API address
    // are then both redirected, so login works on the sandbox and the local service.
    void SetUp() override {
        ServiceTest::SetUp();
        t.platform.config = sandbox.config();
        t.platform.vars["VESK_API_URL"] = service.api();
    }

    // Queues one start answer. Both numbers are in seconds, and the default code is the one that
    // page() and output() expect.
    void start(int interval, int expiresIn, const std::string& code = "WXYZ-BCDF") {
        nlohmann::json body = {{"device_code", "dev-123"},
                               {"user_code", code},
                               {"verification_url", service.root() + "/approve?code=" + code},
                               {"expires_in", expiresIn},
                               {"interval", interval}};
        service.script("POST", "/auth/cli/start", reply(200, body.dump()));
    }

    std::string page(const std::string& code = "WXYZ-BCDF") const {
        return service.root() + "/approve?code=" + code;
    }

    // What login prints up to the wait when the browser opens. The code is fixed in the text, so
    // it fits a start with the default code; the closing line is left to the test.
    std::string output() const {
        return "\n  Your code:  WXYZ-BCDF\n\n  Approve it in your browser: " + page() +
               "\n  (opened in your browser)\n\n  Waiting for the approval…\n";
    }

    // Counts the requests that reached the service, whatever became of their answers: a poll the
    // client gave up on is included.
    std::size_t polls() const { return service.requests("POST", "/auth/cli/poll").size(); }

    testing::TestContext t;
};

// A 202 means "keep waiting" with a pending status and with an empty body alike. Each poll has a
// wait before it, the first one too: three polls at 2 seconds make the 6000 ms below.
TEST_F(Login, PollsUntilApprovedAndSavesTheSession) {
    start(0, 600);
    service.script("POST", "/auth/cli/poll", reply(202, R"({"data":{"status":"pending"}})"));
    service.script("POST", "/auth/cli/poll", reply(202, ""));
    service.script("POST", "/auth/cli/poll", reply(200, kApproved));

    ASSERT_TRUE(login(t.ctx, entry::commandLine("login", {})));
    EXPECT_EQ(t.out.str(), output() + "\n  Signed in as ada@example.com.\n");
    EXPECT_EQ(t.platform.opened, std::vector<std::string>{page()});
    // An interval below 2 seconds is raised to 2.
    EXPECT_EQ(t.clock.slept, milliseconds(6000));
    auto polls = service.requests("POST", "/auth/cli/poll");
    ASSERT_EQ(polls.size(), 3u);
    // The device code from the start answer is what ties a poll to its sign-in. No authorization
    // header goes with it, since there is no access token before the approval.
    EXPECT_EQ(polls[0].body, R"({"device_code":"dev-123"})");
    EXPECT_EQ(polls[0].headers.count("authorization"), 0u);
    auto starts = service.requests("POST", "/auth/cli/start");
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].body, "");
    EXPECT_EQ(starts[0].headers.count("authorization"), 0u);

    // Read back through loadConfig instead of comparing the file's text, which shows that later
    // commands can load what login saved.
    auto config = api::loadConfig(t.ctx);
    ASSERT_TRUE(config);
    EXPECT_EQ(config->API, service.api());
    EXPECT_EQ(config->Access, "acc-1");
    EXPECT_EQ(config->Refresh, "ref-1");
    EXPECT_EQ(config->Email, "ada@example.com");
}

// A 429, with or without a body, adds 5 seconds to the interval for good. A 502, a 500, a 200 that
// is not JSON and a timeout change nothing: polling goes on at the same pace. The approval comes
// as a 201 here and counts like a 200. The waits add up to 76 seconds, well inside the 600 the
// code lives.
TEST_F(Login, SlowsDownAfter429AndRidesOutPassingTrouble) {
    start(3, 600);
    service.script("POST", "/auth/cli/poll", reply(429, R"({"error":"slow_down"})"));
    service.script("POST", "/auth/cli/poll", reply(429, ""));
    service.script("POST", "/auth/cli/poll", reply(502, "<html>Bad Gateway</html>"));
    service.script("POST", "/auth/cli/poll",
                   reply(500, R"({"error":{"code":"x","message":"boom"}})"));
    service.script("POST", "/auth/cli/poll", reply(200, "<html>not json</html>"));
    // Delayed to five times the 300 ms timeout set below, so the client gives up on this poll and
    // its 202 is not what keeps the polling going.
    Reply slow = reply(202, "");
    slow.delay = milliseconds(1500);
    service.script("POST", "/auth/cli/poll", slow);
    service.script("POST", "/auth/cli/poll", reply(201, kApproved));
    t.http.setTimeout(milliseconds(300));

    ASSERT_TRUE(login(t.ctx, entry::commandLine("login", {})));
    // 3, then 8 and 13 after the two 429 answers, then 13 for each of the four later polls.
    EXPECT_EQ(t.clock.slept, milliseconds((3 + 8 + 13 * 5) * 1000));
    EXPECT_EQ(polls(), 7u);
}

// A 400 is final, unlike the 500 and 502 above. The service's own message becomes the error text,
// the status is kept beside it, and no session file may appear.
TEST_F(Login, RefusedCodeEndsTheSignIn) {
    start(2, 600);
    service.script("POST", "/auth/cli/poll", reply(202, ""));
    service.script(
        "POST", "/auth/cli/poll",
        reply(400, R"({"error":{"code":"access_denied","message":"The sign-in was refused."}})"));
    auto done = login(t.ctx, entry::commandLine("login", {}));
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().text(), "The sign-in was refused.");
    EXPECT_EQ(done.error().status(), 400);
    EXPECT_FALSE(std::filesystem::exists(sandbox.session()));
}

TEST_F(Login, ExpiryEndsThePolling) {
    // A lifetime of 0 is over before the first wait, so login neither sleeps nor polls: the expiry
    // is checked ahead of the sleep.
    start(2, 0);
    auto done = login(t.ctx, entry::commandLine("login", {}));
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().text(), "the code expired before it was approved: run vesk login again");
    EXPECT_EQ(polls(), 0u);
    EXPECT_EQ(t.clock.slept, milliseconds(0));

    // With waits of 2 seconds and a lifetime of 5, polls follow the waits begun at 0, 2 and 4
    // seconds. The last wait starts before the expiry, so it still ends in a poll, and a fourth is
    // not begun.
    start(2, 5);
    // Answers without running out, so that the expiry alone can end the loop.
    service.always("POST", "/auth/cli/poll", reply(202, ""));
    done = login(t.ctx, entry::commandLine("login", {}));
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().text(), "the code expired before it was approved: run vesk login again");
    EXPECT_EQ(polls(), 3u);
    EXPECT_FALSE(std::filesystem::exists(sandbox.session()));
}

TEST_F(Login, CodeIsShownWithoutControlCharactersAndBrowserFailureIsSilent) {
    nlohmann::json body = {{"device_code", "d"},
                           {"user_code", "AB\x1b[2J\rCD\x7f\u009b"},
                           {"verification_url", page()},
                           {"expires_in", 60},
                           {"interval", 2}};
    service.script("POST", "/auth/cli/start", reply(200, body.dump()));
    service.script("POST", "/auth/cli/poll", reply(200, kApproved));
    // A browser that fails to open costs the "(opened in your browser)" line and nothing else: the
    // address is still printed and the sign-in completes.
    t.platform.browserFails = true;
    ASSERT_TRUE(login(t.ctx, entry::commandLine("login", {})));
    EXPECT_EQ(t.out.str(),
              "\n  Your code:  AB[2JCD\n\n  Approve it in your browser: " + page() +
                  "\n\n  Waiting for the approval…\n\n  Signed in as ada@example.com.\n");
    EXPECT_TRUE(t.platform.opened.empty());
}

TEST_F(Login, UnsafeSignInPagesAreNeitherShownNorOpened) {
    // Plain http to another host, a script, a local file and an address without scheme or host are
    // all turned down, with the address quoted in the error.
    for (std::string url :
         {"http://example.com/approve", "javascript:alert(1)", "file:///etc/passwd", "/approve"}) {
        nlohmann::json body = {{"device_code", "d"},
                               {"user_code", "C"},
                               {"verification_url", url},
                               {"expires_in", 60},
                               {"interval", 2}};
        service.script("POST", "/auth/cli/start", reply(200, body.dump()));
        // A fresh context for each address, so that output and opened pages are judged per
        // address. The service is shared, so the poll count after the loop covers all four.
        testing::TestContext run;
        run.platform.config = sandbox.config();
        run.platform.vars["VESK_API_URL"] = service.api();
        auto done = login(run.ctx, entry::commandLine("login", {}));
        ASSERT_FALSE(done);
        EXPECT_EQ(done.error().text(),
                  "the API sent an unexpected sign-in page (\"" + url + "\"): not opened");
        // Not even the user code is printed: the address is checked before anything is shown.
        EXPECT_EQ(run.out.str(), "");
        EXPECT_TRUE(run.platform.opened.empty());
    }
    EXPECT_EQ(polls(), 0u);
}

// A session file that cannot be parsed does not stop login, which overwrites it with the new one.
TEST_F(Login, DamagedSessionIsReplacedButABadAddressIsNot) {
    sandbox.write(sandbox.session(), "{not json");
    start(2, 600);
    service.script("POST", "/auth/cli/poll", reply(200, kApproved));
    ASSERT_TRUE(login(t.ctx, entry::commandLine("login", {})));
    auto config = api::loadConfig(t.ctx);
    ASSERT_TRUE(config);
    EXPECT_EQ(config->Access, "acc-1");

    // The variable is erased so that it plays no part in the choice of address. The start count
    // stays at 1, which shows that the address was refused before a request went out.
    t.platform.vars.erase("VESK_API_URL");
    auto done = login(t.ctx, entry::commandLine("login", {"--api", "http://api.example.com"}));
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().text(),
              "\"http://api.example.com\": the API address must start with https:// (your session "
              "would travel "
              "unencrypted)");
    EXPECT_EQ(service.requests("POST", "/auth/cli/start").size(), 1u);
}

TEST(ApprovalPage, AcceptsHttpsAndLoopbackHttpOnly) {
    const std::pair<std::string, std::string> accepted[] = {
        {"https://orvandi.com/cli?code=AB-CD", "https://orvandi.com/cli?code=AB-CD"},
        {"HTTPS://orvandi.com/a b", "https://orvandi.com/a%20b"},
        {"http://localhost:3000/approve", "http://localhost:3000/approve"},
        {"http://[::1]:80/approve", "http://[::1]:80/approve"},
        {"http://127.0.0.2/approve", "http://127.0.0.2/approve"},
    };
    for (const auto& [in, want] : accepted) {
        auto page = approvalPage(in);
        ASSERT_TRUE(page) << in;
        EXPECT_EQ(*page, want);
    }
    // The second string is the address as the error quotes it, outer quotes included: inner quotes
    // get a backslash, and control characters such as \x1b and \x01 are left out.
    const std::pair<std::string, std::string> refused[] = {
        {"http://orvandi.com/approve", R"("http://orvandi.com/approve")"},
        {"ftp://orvandi.com/x", R"("ftp://orvandi.com/x")"},
        {"orvandi.com/approve", R"("orvandi.com/approve")"},
        {"https:///approve", R"("https:///approve")"},
        {"", R"("")"},
        {"https://a b/\x1b[31m", R"("https://a b/[31m")"},
        {"https://orvandi.com/\"quoted\"\x01", R"("https://orvandi.com/\"quoted\"")"},
    };
    for (const auto& [in, want] : refused) {
        auto page = approvalPage(in);
        ASSERT_FALSE(page) << in;
        EXPECT_EQ(page.error().text(),
                  "the API sent an unexpected sign-in page (" + want + "): not opened");
    }
}

}  // namespace
}  // namespace vesk::commands
