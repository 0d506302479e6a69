/*
 * Scripts poor answers to a session renewal and to a sign-in, then compares the session file's
 * bytes from before and after the command. Each case follows the same order: sign in, read the
 * file, set the reply, run the command, read the file again. Complete replies come from the
 * ServiceTest service; the one that breaks off midway needs RawServer, which is handed the
 * response as raw text, headers included.
 */
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "tokens.hpp"

#include "raw_server.hpp"
#include "replies.hpp"
#include "service_fixture.hpp"

// A renewal or a sign-in whose answer brings no usable token pair changes nothing: the session
// file stays byte for byte as it was, and the command fails.
namespace vesk::testing {
namespace {

// An access token whose exp lies two minutes in the past, so that every command renews first.
std::string expiredToken() {
    // With the clock at 1000 the payload is {"exp":880}. Only this middle part is computed; the
    // parts around it are fixed text, so nothing here signs the token.
    auto now = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::system_clock::now().time_since_epoch());
    return "eyJhbGciOiJIUzI1NiJ9." +
           local::base64url("{\"exp\":" + std::to_string(now.count() - 120) + "}") + ".sig";
}

// `what` labels the case in failure messages; `body` is the JSON the service replies with.
struct Answer {
    const char* what;
    std::string body;
};

// The tokens appear both under "data" and at the top level, and half a pair counts as none.
// "a-new" or "r-new" in the session file would show that a half was saved.
const Answer kTokenless[] = {
    {"empty body", ""},
    {"empty object", "{}"},
    {"null tokens", R"({"data":{"tokens":null}})"},
    {"empty strings", R"({"tokens":{"access_token":"","refresh_token":""}})"},
    {"no access token", R"({"data":{"tokens":{"refresh_token":"r-new"}}})"},
    {"no refresh token", R"({"tokens":{"access_token":"a-new","refresh_token":""}})"},
};

using TokenlessAnswers = ServiceTest;

TEST_F(TokenlessAnswers, LeaveTheSessionAsItWas) {
    const std::string access = expiredToken();
    for (const Answer& a : kTokenless) {
        // Written anew for each case, so that a session damaged by one answer cannot affect the
        // next.
        sandbox.signIn(service.api(), access, "r-old");
        const std::string before = sandbox.read(sandbox.session());
        // The status is 200 each time, so the failure has to come from reading the body.
        service.script("POST", "/auth/refresh", answer(200, a.body));

        Outcome r = vesk({"whoami"});

        EXPECT_EQ(r.out, "") << a.what;
        EXPECT_EQ(r.err,
                  "vesk: unexpected answer from the API: the session renewal brought no tokens\n")
            << a.what;
        EXPECT_EQ(r.status, 1) << a.what;
        EXPECT_EQ(sandbox.read(sandbox.session()), before) << a.what;
    }
    // Covers the whole loop: no case went on to ask who the user is with the expired token.
    EXPECT_TRUE(service.requests("GET", "/me").empty());
}

TEST(TokenlessRenewal, CutShortLeavesTheSessionAsItWas) {
    Sandbox sandbox;
    RawServer server;
    // Content-Length promises 90 bytes and 27 follow, so the body ends just after the quote that
    // opens the access token.
    server.answer("/auth/refresh",
                  "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 90\r\n\r\n"
                  "{\"tokens\":{\"access_token\":\"");
    sandbox.signIn(server.api(), expiredToken(), "r-old");
    const std::string before = sandbox.read(sandbox.session());

    Outcome r = runPiped(sandbox.launch({"whoami"}, server.api()));

    EXPECT_EQ(r.out, "");
    // What follows the address is the transport's own wording, so only the start is compared.
    EXPECT_TRUE(r.err.starts_with("vesk: could not reach " + server.api() + ": ")) << r.err;
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(sandbox.read(sandbox.session()), before);
    // A single request: the renewal is not tried again, and whoami does not go on without it.
    EXPECT_EQ(server.requests(), std::vector<std::string>{"POST /auth/refresh"});
}

TEST_F(TokenlessAnswers, SaveNoSessionAtSignIn) {
    const std::string page = service.root() + "/approve?code=WXYZ";
    // An interval of 0 lets the command poll without a pause between tries.
    const std::string start = R"({"device_code":"dev-1","user_code":"WXYZ","verification_url":")" +
                              page + R"(","expires_in":600,"interval":0})";
    const Answer approvals[] = {
        {"empty object", "{}"},
        {"no tokens beside the user", R"({"data":{"user":{"email":"ada@example.com"}}})"},
        {"empty strings",
         R"({"tokens":{"access_token":"","refresh_token":""},"user":{"email":"ada@example.com"}})"},
        {"no refresh token",
         R"({"tokens":{"access_token":"a-new"},"user":{"email":"ada@example.com"}})"},
    };
    for (const Answer& a : approvals) {
        // A session must exist already, so that the test can show a failed sign-in leaves the old
        // one in place.
        sandbox.signIn(service.api(), "old-access", "old-refresh");
        const std::string before = sandbox.read(sandbox.session());
        service.script("POST", "/auth/cli/start", answer(200, start));
        service.script("POST", "/auth/cli/poll", answer(200, a.body));
        Launch l = launch({"login"});
        l.env["PATH"] = sandbox.tmp().string();  // no browser to start

        Outcome r = runPiped(l);

        EXPECT_EQ(r.out, "\n  Your code:  WXYZ\n\n  Approve it in your browser: " + page +
                             "\n\n  Waiting for the approval…\n")
            << a.what;
        EXPECT_EQ(r.err,
                  "vesk: unexpected answer from the API: the sign-in was approved without "
                  "tokens: run vesk login again\n")
            << a.what;
        EXPECT_EQ(r.status, 1) << a.what;
        EXPECT_EQ(sandbox.read(sandbox.session()), before) << a.what;
    }
}

}  // namespace
}  // namespace vesk::testing
