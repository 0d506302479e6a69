#include <gtest/gtest.h>

#include "service_fixture.hpp"

// Whatever the service answers, vesk ends with its own one-line error or a clean result, and
// never writes characters that could steer the terminal.
namespace vesk::testing {
namespace {

bool hasControl(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if ((c < 32 && c != '\t' && c != '\n') || c == 127) return true;
        auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        if (c == 0xC2 && next >= 0x80 && next <= 0x9F) return true;
    }
    return false;
}

local::Reply reply(int status, std::string body, std::string type = "application/json") {
    local::Reply r;
    r.status = status;
    r.body = std::move(body);
    r.contentType = std::move(type);
    return r;
}

struct Case {
    const char* what;
    local::Reply answer;
    std::string out;
    std::string err;
};

using ServiceAnswers = ServiceTest;

TEST_F(ServiceAnswers, WhoamiSurvivesAnyAnswer) {
    const std::string api = service.api();
    const Case cases[] = {
        {"HTML error page",
         reply(502, "<html><body><h1>502 Bad Gateway</h1></body></html>", "text/html"), "",
         "vesk: the API answered HTTP 502\n"},
        {"HTML success page", reply(200, "<!doctype html><p>hello</p>", "text/html"), "",
         "vesk: unexpected answer from the API: invalid JSON\n"},
        {"wrong kind", reply(200, R"({"email":5})"), "",
         "vesk: unexpected answer from the API: cannot read JSON number as string\n"},
        {"data of the wrong kind", reply(200, R"({"data":"me"})"), "",
         "vesk: unexpected answer from the API: cannot read JSON string as object\n"},
        {"error object",
         reply(403,
               "{\"error\":{\"code\":\"x\",\"message\":\"No\\u001b[2J \\r\\u0007way\\u009b.\"}}"),
         "", "vesk: No[2J way.\n"},
        {"error text", reply(400, "{\"error\":\"bad\\u001b]0;title\\u0007 thing\"}"), "",
         "vesk: bad]0;title thing\n"},
        {"error of another shape", reply(400, R"({"error":{"code":1,"message":["x"]}})"), "",
         "vesk: the API answered HTTP 400\n"},
        {"error list", reply(400, R"({"error":[{"message":"x"}]})"), "",
         "vesk: the API answered HTTP 400\n"},
        {"message beside an error without one",
         reply(409, R"({"error":{"code":"c"},"message":"top\ttab"})"), "", "vesk: top\ttab\n"},
        {"multi-line message", reply(422, R"({"message":"first\nsecond"})"), "",
         "vesk: first\nsecond\n"},
        {"redirect", reply(302, ""), "", "vesk: the API answered HTTP 302\n"},
        {"deep nesting", reply(200, std::string(100000, '[') + std::string(100000, ']')), "",
         "vesk: unexpected answer from the API: exceeded max depth\n"},
        {"deep nesting in an error", reply(500, std::string(100000, '{')), "",
         "vesk: the API answered HTTP 500\n"},
        {"invalid UTF-8 and controls in the answer",
         reply(200,
               "{\"email\":\"a\xff\\u001b[2Jb\",\"username\":\"\xc2\x85u\\r\",\"plan\":"
               "\"p\\u001b\"}"),
         "a\xEF\xBF\xBD[2Jb (u) · p plan · " + api + "\n", ""},
        {"invalid UTF-8 in an error", reply(500, "{\"message\":\"oops \xc3\x28 \xff\"}"), "",
         "vesk: oops \xEF\xBF\xBD( \xEF\xBF\xBD\n"},
    };
    signIn();
    for (const Case& c : cases) {
        service.script("GET", "/me", c.answer);
        Outcome r = vesk({"whoami"});
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
        EXPECT_EQ(r.status, c.err.empty() ? 0 : 1) << c.what;
        EXPECT_FALSE(hasControl(r.out)) << c.what;
        EXPECT_FALSE(hasControl(r.err)) << c.what;
    }
}

TEST_F(ServiceAnswers, OversizedAnswerIsCutAt32MiB) {
    signIn();
    // Reading 32 MiB takes a sanitized build a while on a busy machine.
    auto whoami = [&] {
        Launch l = launch({"whoami"});
        l.timeout = std::chrono::seconds(300);
        return runPiped(l);
    };
    // Valid JSON for the first 32 MiB; the rest would spoil it if it were read.
    std::string head = R"({"email":"big@example.com","username":"big","plan":"pro"})";
    std::string big = head + std::string((32u << 20) - head.size(), ' ') + "\x1b[2J}}}";
    service.script("GET", "/me", reply(200, big));
    Outcome r = whoami();
    EXPECT_EQ(r.out, "big@example.com (big) · pro plan · " + service.api() + "\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);

    // A record cut by the cap does not decode: an error, never an empty success.
    std::string cut = R"({"email":"big@example.com","username":")" + std::string(40u << 20, 'x') + "\"}";
    service.script("GET", "/me", reply(200, cut));
    r = whoami();
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with("vesk: unexpected answer from the API: ")) << r.err;
    EXPECT_EQ(r.status, 1);

    // An error answer past the cap keeps its status, without a message from the fragment.
    service.script("GET", "/me", reply(503, R"({"message":"busy"})" + big));
    r = whoami();
    EXPECT_EQ(r.err, "vesk: the API answered HTTP 503\n");
    EXPECT_EQ(r.status, 1);
}

TEST_F(ServiceAnswers, SignInStartThatCannotBeUsed) {
    const Case cases[] = {
        {"HTML", reply(200, "<html>maintenance</html>", "text/html"), "",
         "vesk: unexpected answer from the API: invalid JSON\n"},
        {"server error", reply(503, "Service Unavailable", "text/plain"), "",
         "vesk: the API answered HTTP 503\n"},
        {"number as text", reply(200, R"({"device_code":"d","expires_in":"600"})"), "",
         "vesk: unexpected answer from the API: cannot read JSON string as whole number\n"},
        {"page elsewhere",
         reply(200, R"({"data":{"verification_url":"http://phish.example.com/\u001b"}})"), "",
         "vesk: the API sent an unexpected sign-in page (\"http://phish.example.com/\"): not "
         "opened\n"},
    };
    for (const Case& c : cases) {
        service.script("POST", "/auth/cli/start", c.answer);
        Launch l = launch({"login"});
        l.env["PATH"] = sandbox.tmp().string();
        Outcome r = runPiped(l);
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
        EXPECT_EQ(r.status, 1) << c.what;
    }
    EXPECT_TRUE(service.requests("POST", "/auth/cli/poll").empty());
}

}  // namespace
}  // namespace vesk::testing
