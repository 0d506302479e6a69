/*
 * Checks how an API call turns an HTTP reply into a result, against a local service that plays
 * scripted replies. A test scripts a reply for a method and path, runs call or send with the
 * fixture's context and config, then looks at the decoded record, the error, or the requests the
 * service recorded. A scripted reply that is left over fails the test in the base fixture's
 * TearDown, so a case has to make the request it scripts.
 */
#include <gtest/gtest.h>

#include "api/client.hpp"
#include "fakes.hpp"
#include "replies.hpp"
#include "service_fixture.hpp"

namespace vesk::api {
namespace {

using local::Reply;

// The record replies are decoded into. A test that first sets it to "keep" and 7 can tell a field
// that was left alone from one that was decoded.
struct Thing {
    std::string Name;
    int Count = 0;
};
// The name is read first, and a failure there is returned before the count is looked at.
Status readJson(const json::Value& v, Thing& out) {
    if (auto s = json::field(v, "name", out.Name); !s) return s;
    return json::field(v, "count", out.Count);
}

// A pointer to a function carries no default arguments, so the calls below pass both status and
// body.
const auto reply = &vesk::testing::answer;

// True if the text holds a control character: a byte below 32 other than tab and line feed, 127,
// or U+0080 to U+009F, which UTF-8 writes as C2 followed by 80 to 9F. So U+009B (C2 9B) counts,
// while é (C3 A9) does not.
bool hasControl(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if ((c < 32 && c != '\t' && c != '\n') || c == 127) return true;
        // The length test comes first, so that a C2 in last place does not lead to a read past the
        // end.
        if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            return true;
        }
    }
    return false;
}

class ApiClient : public testing::ServiceTest {
  protected:
    // The base SetUp starts the service, so it runs before the service's address is copied into
    // the config.
    void SetUp() override {
        ServiceTest::SetUp();
        t.platform.config = sandbox.config();
        config.API = service.api();
    }

    testing::TestContext t;
    Config config;
};

TEST_F(ApiClient, SuccessAnswersFillTheRecordWithOrWithoutDataEnvelope) {
    struct Case {
        int status;
        std::string body;
        std::string name;  // what the record holds afterwards; it starts as "keep", 7
        int count;
    };
    // A data member is preferred to the outer object: {"name":"c","data":{"name":"d"}} gives "d".
    // Keys match whatever their case, a missing count keeps its 7, and an empty body or a null
    // data changes nothing. The stray byte FF comes back as U+FFFD, which is three bytes in UTF-8.
    const Case cases[] = {
        {200, R"({"name":"a","count":2})", "a", 2},
        {200, R"({"data":{"name":"a","count":2},"meta":{"x":1}})", "a", 2},
        {200, R"({"DATA":{"Name":"b"}})", "b", 7},
        {201, R"({"name":"c","data":{"name":"d"}})", "d", 7},
        {200, "", "keep", 7},
        {204, "", "keep", 7},
        {200, R"({"data":null})", "keep", 7},
        {200, "{\"name\":\"bad \xff byte\"}", "bad \xEF\xBF\xBD byte", 7},
    };
    for (const Case& c : cases) {
        service.script("GET", "/thing", reply(c.status, c.body));
        Thing thing{"keep", 7};
        auto status = call(t.ctx, config, "GET", "/thing", std::nullopt, into(thing));
        ASSERT_TRUE(status) << c.body << ": " << status.error().text();
        EXPECT_EQ(*status, c.status);
        EXPECT_EQ(thing.Name, c.name) << c.body;
        EXPECT_EQ(thing.Count, c.count) << c.body;
    }
}

TEST_F(ApiClient, ListAnswersDecodeDirectlyOrFromData) {
    for (std::string body :
         {R"([{"name":"x"},{"name":"y"}])", R"({"data":[{"name":"x"},{"name":"y"}]})"}) {
        service.script("GET", "/things", reply(200, body));
        std::vector<Thing> things;
        ASSERT_TRUE(call(t.ctx, config, "GET", "/things", std::nullopt, into(things)));
        ASSERT_EQ(things.size(), 2u);
        EXPECT_EQ(things[1].Name, "y");
    }
}

TEST_F(ApiClient, UndecodableSuccessIsAnUnexpectedAnswer) {
    // The HTTP status is a success for all rows, so the error reports status 0 and carries a
    // cause. The 200000 nested brackets must end in a depth error rather than use up the stack.
    const std::pair<std::string, std::string> cases[] = {
        {"<html>oops</html>", "unexpected answer from the API: invalid JSON"},
        {R"({"name":5})", "unexpected answer from the API: cannot read JSON number as string"},
        {R"([1,2])", "unexpected answer from the API: cannot read JSON array as object"},
        {R"({"data":"text"})", "unexpected answer from the API: cannot read JSON string as object"},
        {std::string(200000, '[') + std::string(200000, ']'),
         "unexpected answer from the API: exceeded max depth"},
    };
    for (const auto& [body, want] : cases) {
        service.script("POST", "/thing", reply(201, body));
        Thing thing;
        auto status = call(t.ctx, config, "POST", "/thing", std::nullopt, into(thing));
        ASSERT_FALSE(status);
        EXPECT_EQ(status.error().text(), want);
        EXPECT_EQ(status.error().status(), 0);
        ASSERT_NE(status.error().cause(), nullptr);
    }
}

TEST_F(ApiClient, ErrorAnswersBecomeAPIErrors) {
    struct Case {
        int status;
        std::string body;
        std::string code;
        std::string message;
        std::string text;
    };
    // The message is taken from error, as text or as its message member, and from the top-level
    // message when that is empty or not text. A code counts only together with a message beside
    // it: {"code":"x"} with a top-level message leaves Code empty. With no usable message the text
    // names the HTTP status. In the row with escapes, U+001B, the carriage return, U+0007 and
    // U+009B are dropped while tab and line feed stay, which is why two spaces meet before "café".
    const Case cases[] = {
        {422, R"({"error":{"code":"bad_name","message":"That name is taken."}})", "bad_name",
         "That name is taken.", "That name is taken."},
        {400, R"({"error":"plain words"})", "", "plain words", "plain words"},
        {400, R"({"message":"top level"})", "", "top level", "top level"},
        {409, R"({"error":{"code":"x"},"message":"top level"})", "", "top level", "top level"},
        {400, R"({"error":"wins","message":"top level"})", "", "wins", "wins"},
        {400, R"({"error":"","message":"top level"})", "", "top level", "top level"},
        {400, R"({"Error":{"Code":"c","Message":"folded"}})", "c", "folded", "folded"},
        {502, "<html><body>Bad Gateway</body></html>", "", "", "the API answered HTTP 502"},
        {500, R"({"error":5})", "", "", "the API answered HTTP 500"},
        {500, R"({"error":["a"],"message":"m"})", "", "m", "m"},
        {500, R"({"error":{"message":5},"message":"m"})", "", "m", "m"},
        {500, R"({"error":null})", "", "", "the API answered HTTP 500"},
        {500, R"({"message":5})", "", "", "the API answered HTTP 500"},
        {500, R"(["error"])", "", "", "the API answered HTTP 500"},
        {500, R"("just text")", "", "", "the API answered HTTP 500"},
        {410, "", "", "", "the API answered HTTP 410"},
        {418, std::string(100000, '{'), "", "", "the API answered HTTP 418"},
        {500,
         "{\"error\":{\"code\":\"c\",\"message\":\"a\\u001b[31mred\\r\\u0007 tab\\t line\\n "
         "\\u009b caf\xc3\xa9\"}}",
         "c", "a[31mred tab\t line\n  café", "a[31mred tab\t line\n  café"},
        {500, "{\"message\":\"bad \xff\"}", "", "bad \xEF\xBF\xBD", "bad \xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        service.script("GET", "/thing", reply(c.status, c.body));
        Thing thing;
        auto status = call(t.ctx, config, "GET", "/thing", std::nullopt, into(thing));
        ASSERT_FALSE(status) << c.body;
        const APIError* e = status.error().apiError();
        ASSERT_NE(e, nullptr) << c.body;
        EXPECT_EQ(e->Status, c.status) << c.body;
        EXPECT_EQ(e->Code, c.code) << c.body;
        EXPECT_EQ(e->Message, c.message) << c.body;
        EXPECT_EQ(status.error().text(), c.text) << c.body;
        EXPECT_TRUE(status.error().is(ErrorKind::API));
        // Checks the cleaning by rule as well, apart from the texts spelled out in the table.
        EXPECT_FALSE(hasControl(status.error().text())) << c.body;
    }
}

TEST_F(ApiClient, RedirectsAreAnswersNotFollowed) {
    // The Location points back at this service, so a client that followed it would show up among
    // the requests for /other.
    service.script("GET", "/thing",
                   Reply{302, "", {}, "text/plain", {{"Location", service.api() + "/other"}}});
    auto status = call(t.ctx, config, "GET", "/thing");
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().status(), 302);
    EXPECT_EQ(status.error().text(), "the API answered HTTP 302");
    EXPECT_EQ(service.requests("GET", "/other").size(), 0u);
}

TEST_F(ApiClient, AnswersAreReadUpTo32MiB) {
    // Whatever lies beyond the first 32 MiB is never read, so the garbage there does no harm.
    std::string head = R"({"name":"ok"})";
    // The head is 13 bytes, so 33554419 spaces bring it to exactly 32 MiB, and the garbage starts
    // at the first byte past the limit.
    std::string body = head + std::string((32u << 20) - head.size(), ' ') + "garbage";
    service.script("GET", "/big", reply(200, body));
    Thing thing;
    auto status = call(t.ctx, config, "GET", "/big", std::nullopt, into(thing));
    ASSERT_TRUE(status) << status.error().text();
    EXPECT_EQ(thing.Name, "ok");

    // An error body of 33 MiB must not turn into a complaint about its size: the status still
    // decides the text.
    service.script("GET", "/big", reply(502, std::string(33u << 20, '<')));
    status = call(t.ctx, config, "GET", "/big");
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().text(), "the API answered HTTP 502");
}

TEST_F(ApiClient, HeadersCarryIdentityTokenAndCommandOnlyWhenRecorded) {
    service.always("POST", "/thing", reply(200, "{}"));
    json::Ordered body = json::Ordered::object();
    body["b"] = 1;
    body["a"] = "<&>";
    config.Access = "tok";
    ASSERT_TRUE(call(t.ctx, config, "POST", "/thing", body));
    // Recorded after the first call, so the first request must lack both the command and the run
    // header, and the second must have both.
    t.run.command = "env.set";
    // The config still holds "tok" here; the empty last argument is what the second request's
    // missing Authorization goes with. Having no body, it has no Content-Type either.
    ASSERT_TRUE(send(t.ctx, config, "POST", "/thing", std::nullopt, nullptr, ""));

    auto requests = service.requests("POST", "/thing");
    ASSERT_EQ(requests.size(), 2u);
    const auto& first = requests[0];
    EXPECT_EQ(first.header("User-Agent"), "vesk/0.3.0 (testhost; " + std::string(osName()) + "/" +
                                              std::string(archName()) + ")");
    EXPECT_EQ(first.header("Accept"), "application/json");
    EXPECT_EQ(first.header("Content-Type"), "application/json");
    EXPECT_EQ(first.header("Authorization"), "Bearer tok");
    EXPECT_EQ(first.headers.count("x-vesk-command"), 0u);
    EXPECT_EQ(first.headers.count("x-vesk-run"), 0u);
    EXPECT_EQ(first.body, R"({"b":1,"a":"\u003c\u0026\u003e"})");

    const auto& second = requests[1];
    EXPECT_EQ(second.header("X-Vesk-Command"), "env.set");
    EXPECT_EQ(second.header("X-Vesk-Run"), "0123456789abcdef");
    EXPECT_EQ(second.headers.count("authorization"), 0u);
    EXPECT_EQ(second.headers.count("content-type"), 0u);
    EXPECT_EQ(second.body, "");
}

TEST_F(ApiClient, NoAnswerIsCouldNotReach) {
    // Nothing is expected to listen on port 1 of the loopback address, so the connection fails
    // without any HTTP answer.
    config.API = "http://127.0.0.1:1/api/v1";
    auto status = call(t.ctx, config, "GET", "/me");
    ASSERT_FALSE(status);
    EXPECT_TRUE(status.error().text().starts_with("could not reach http://127.0.0.1:1/api/v1: "))
        << status.error().text();
    ASSERT_NE(status.error().cause(), nullptr);
    // The reason differs between platforms, so the text is compared with the cause's own text
    // instead of a fixed one.
    EXPECT_EQ(status.error().text(),
              "could not reach http://127.0.0.1:1/api/v1: " + status.error().cause()->text());
    EXPECT_EQ(status.error().status(), 0);
}

TEST_F(ApiClient, PathThatDoesNotParseIsRefusedBeforeSending) {
    // "zz" is not a pair of hexadecimal digits. The error has to come from parsing the URL, which
    // the empty request list below confirms.
    auto status = call(t.ctx, config, "GET", "/a%zz");
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().text(),
              "parse \"" + service.api() + "/a%zz\": invalid URL escape \"%zz\"");
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(ApiClient, UnauthorizedIsReturnedAsIsUnderAuthOrWithoutRefreshToken) {
    // The first call has a refresh token but a path under /auth; the second has an ordinary path
    // but no refresh token. The last check covers both: neither may lead to a POST to
    // /auth/refresh.
    service.script("POST", "/auth/cli/poll", reply(401, R"({"error":"no"})"));
    config.Access = "a";
    config.Refresh = "r";
    auto status = call(t.ctx, config, "POST", "/auth/cli/poll");
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().status(), 401);

    config.Refresh = "";
    service.script("GET", "/me", reply(401, R"({"error":"no"})"));
    status = call(t.ctx, config, "GET", "/me");
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().text(), "no");
    EXPECT_TRUE(service.requests("POST", "/auth/refresh").empty());
}

}  // namespace
}  // namespace vesk::api
