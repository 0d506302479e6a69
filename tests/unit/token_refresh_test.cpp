#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <random>

#include <gtest/gtest.h>

#include <unistd.h>

#include "tokens.hpp"

#include "api/client.hpp"
#include "api/token_refresh.hpp"
#include "fakes.hpp"
#include "replies.hpp"
#include "service_fixture.hpp"

// Renewal of the token pair, driven in-process against the local service's real refresh route.
namespace vesk::api {
namespace {

using local::Reply;
using std::chrono::milliseconds;

const auto reply = &vesk::testing::answer;

using local::base64url;

// An access token of the service's shape that runs out `seconds` after the fake clock's now.
std::string accessToken(long long seconds, const std::string& id) {
    return "eyJhbGciOiJIUzI1NiJ9." +
           base64url(R"({"exp":)" + std::to_string(1'800'000'000 + seconds) + "}") + "." +
           base64url(id);
}

// A clock whose sleep lets "another run" act, as happens while this one waits.
// An upload body held in memory.
class TextBody final : public BodySource {
  public:
    explicit TextBody(std::string text) : text_(std::move(text)) {}
    Result<std::size_t> readAt(std::int64_t offset, void* buffer, std::size_t n) override {
        std::size_t at = static_cast<std::size_t>(offset);
        std::size_t take = at >= text_.size() ? 0 : std::min(n, text_.size() - at);
        std::memcpy(buffer, text_.data() + at, take);
        return take;
    }
    bool abandoned() const override { return false; }

  private:
    std::string text_;
};

class SteppingClock final : public Clock {
  public:
    testing::FakeClock inner;
    std::function<void()> duringSleep;
    std::chrono::system_clock::time_point now() override { return inner.now(); }
    void sleep(milliseconds d) override {
        inner.sleep(d);
        if (duringSleep) duringSleep();
    }
};

class Refresh : public testing::ServiceTest {
  protected:
    void SetUp() override {
        ServiceTest::SetUp();
        t.platform.config = sandbox.config();
        config = Config{service.api(), accessToken(30, "a1"), "r-old", "ada@example.com"};
        service.edit([](local::State& state) { state.refresh["r-old"] = {}; });
    }

    void saveFile(const Config& c) { ASSERT_TRUE(save(t.ctx, c)); }
    Config fileNow() {
        auto c = loadConfig(t.ctx);
        EXPECT_TRUE(c);
        return c ? *c : Config{};
    }
    std::size_t refreshes() const { return service.requests("POST", "/auth/refresh").size(); }

    testing::TestContext t;
    Config config;
};

TEST_F(Refresh, RenewsAndSavesTheNewPair) {
    saveFile(config);
    ASSERT_TRUE(refresh(t.ctx, config));
    EXPECT_NE(config.Refresh, "r-old");
    EXPECT_NE(config.Access, accessToken(30, "a1"));
    Config file = fileNow();
    EXPECT_EQ(file.API, service.api());
    EXPECT_EQ(file.Access, config.Access);
    EXPECT_EQ(file.Refresh, config.Refresh);
    EXPECT_EQ(file.Email, "ada@example.com");
    auto sent = service.requests("POST", "/auth/refresh");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].body, R"({"refresh_token":"r-old"})");
    EXPECT_EQ(sent[0].headers.count("authorization"), 0u);
}

TEST_F(Refresh, AdoptsWhatAnotherRunSavedWithoutAsking) {
    saveFile(Config{service.api(), accessToken(3600, "other"), "r-other", "someone@else"});
    ASSERT_TRUE(refresh(t.ctx, config));
    EXPECT_EQ(config.Access, accessToken(3600, "other"));
    EXPECT_EQ(config.Refresh, "r-other");
    EXPECT_EQ(config.Email, "ada@example.com");
    EXPECT_EQ(refreshes(), 0u);

    // A renewal in the file that is itself about to run out does not count.
    saveFile(Config{service.api(), accessToken(59, "stale"), "r-stale", ""});
    config.Refresh = "r-old";
    ASSERT_TRUE(refresh(t.ctx, config));
    EXPECT_EQ(refreshes(), 1u);
}

TEST_F(Refresh, LosingTheRaceAdoptsThePairSavedMeanwhile) {
    saveFile(config);
    service.script("POST", "/auth/refresh", reply(409, R"({"error":"used"})"));
    SteppingClock clock;
    clock.duringSleep = [&] {
        saveFile(Config{service.api(), accessToken(10, "won"), "r-won", "ada@example.com"});
    };
    Context ctx{t.ctx.io, t.platform, t.http, clock, t.run};
    ASSERT_TRUE(refresh(ctx, config));
    EXPECT_EQ(clock.inner.slept, milliseconds(500));
    // The second look only asks for an access token, not a lasting one.
    EXPECT_EQ(config.Access, accessToken(10, "won"));
    EXPECT_EQ(config.Refresh, "r-won");
}

TEST_F(Refresh, LosingTheRaceWithoutARenewalInTheFileFails) {
    saveFile(config);
    service.script("POST", "/auth/refresh", reply(409, ""));
    auto done = refresh(t.ctx, config);
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().text(),
              "your session was refreshed elsewhere at the same moment: run the command again");
    EXPECT_EQ(t.clock.slept, milliseconds(500));
    EXPECT_EQ(fileNow().Refresh, "r-old");
}

TEST_F(Refresh, EndedSessionRemovesTheFile) {
    config.Refresh = "r-unknown";
    saveFile(config);
    auto done = refresh(t.ctx, config);
    ASSERT_FALSE(done);
    EXPECT_EQ(
        done.error().text(),
        "your session ended (signed out, or ended in Settings → Sessions): run vesk login again");
    EXPECT_FALSE(std::filesystem::exists(sandbox.session()));
    auto next = signedIn(t.ctx);
    ASSERT_FALSE(next);
    EXPECT_EQ(next.error().text(), "you are not signed in: run vesk login");
}

// Another run may sign in to another API while this one renews: that session's tokens are not
// this API's to take, and an answer from this API does not end it.
TEST_F(Refresh, ASignInToAnotherAPIInTheFileIsNeitherTakenNorRemoved) {
    const Config elsewhere{"https://api.other.example/api/v1", accessToken(3600, "other"),
                           "r-other", "someone@else"};
    struct Case {
        const char* what;
        std::optional<Reply> answer;  // nothing: the service's own route
        bool during;                  // the other sign-in is saved while this run waits
        const char* error;            // empty: renewed
    };
    const Case cases[] = {
        {"a fresh pair elsewhere is not adopted", std::nullopt, false, ""},
        {"ended here", reply(401, ""), false,
         "your session ended (signed out, or ended in Settings → Sessions): run vesk login "
         "again"},
        {"raced here, then a sign-in elsewhere", reply(409, ""), true,
         "your session was refreshed elsewhere at the same moment: run the command again"},
    };
    for (const auto& c : cases) {
        Config record{service.api(), accessToken(30, "a1"), "r-old", "ada@example.com"};
        service.edit([&](local::State& state) { state.refresh["r-old"] = {}; });
        if (c.answer) service.script("POST", "/auth/refresh", *c.answer);
        saveFile(c.during ? record : elsewhere);
        SteppingClock clock;
        clock.duringSleep = [&] { saveFile(elsewhere); };
        Context ctx{t.ctx.io, t.platform, t.http, clock, t.run};
        const std::size_t before = refreshes();

        auto done = refresh(ctx, record);
        EXPECT_EQ(refreshes(), before + 1) << c.what;
        if (*c.error == '\0') {
            ASSERT_TRUE(done) << c.what << ": " << done.error().text();
            EXPECT_NE(record.Access, elsewhere.Access) << c.what;
            EXPECT_NE(record.Refresh, "r-other") << c.what;
            // The renewal is saved over the file, as any save of the session is.
            EXPECT_EQ(fileNow().API, service.api()) << c.what;
            continue;
        }
        ASSERT_FALSE(done) << c.what;
        EXPECT_EQ(done.error().text(), c.error) << c.what;
        EXPECT_EQ(record.Refresh, "r-old") << c.what;
        Config file = fileNow();
        EXPECT_EQ(file.API, elsewhere.API) << c.what;
        EXPECT_EQ(file.Access, elsewhere.Access) << c.what;
        EXPECT_EQ(file.Refresh, elsewhere.Refresh) << c.what;
    }
}

// Ctrl-C, a kill or a closed terminal just after the service gave a new pair (and spent the old
// refresh token) takes effect only once the pair is in the session file: the run ends by the
// signal, and the session lives on.
TEST_F(Refresh, AnEndingSignalAfterTheAnswerWaitsForTheSave) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        Config record{service.api(), accessToken(30, "a1"), "r-" + std::to_string(sig), "ada@x"};
        service.edit([&](local::State& state) { state.refresh[record.Refresh] = {}; });
        saveFile(record);
        EXPECT_EXIT(
            {
                t.platform.onHold = [&] {
                    t.platform.onHold = nullptr;
                    ::kill(::getpid(), sig);
                };
                (void)refresh(t.ctx, record);
                std::_Exit(0);
            },
            ::testing::KilledBySignal(sig), "")
            << strsignal(sig);
        Config file = fileNow();
        EXPECT_NE(file.Refresh, record.Refresh) << strsignal(sig);
        auto tokens = service.edit([](local::State& state) { return state.refresh; });
        auto issued = tokens.find(file.Refresh);
        ASSERT_NE(issued, tokens.end()) << strsignal(sig);
        EXPECT_FALSE(issued->second.used);
        EXPECT_TRUE(tokens[record.Refresh].used);
        std::size_t files = 0;
        for (const auto& e : std::filesystem::directory_iterator(sandbox.session().parent_path()))
            files += e.is_regular_file() ? 1 : 0;
        EXPECT_EQ(files, 1u) << strsignal(sig);
    }
}

// A run that still holds a spent refresh token (another run's renewal was cut short before its
// rename, and this run loaded the session before the next look took the pair up) is refused by
// the service; the pair in the file is the session now, and nobody is signed out.
TEST_F(Refresh, ARefusedTokenIsNotTheEndWhileTheFileHoldsANewerPair) {
    saveFile(config);
    const auto leftover = sandbox.session().parent_path() / "config-00112233445566aa.json";
    service.script("POST", "/auth/refresh", reply(401, R"({"error":"spent"})"));
    Config stale = config;
    stale.Refresh = "r-spent";
    // The look before asking finds the pair, but its access token is about to run out: ask.
    stale.Refresh = "r-spent";
    const auto expiring = accessToken(30, "a3");
    sandbox.write(leftover, R"({"api":")" + service.api() + R"(","access_token":")" + expiring +
                                R"(","refresh_token":"r-new","email":""})");
    std::filesystem::last_write_time(
        leftover, std::filesystem::last_write_time(sandbox.session()) + std::chrono::seconds(1));
    ASSERT_TRUE(refresh(t.ctx, stale));
    EXPECT_EQ(stale.Refresh, "r-new");
    EXPECT_EQ(stale.Access, expiring);
    EXPECT_EQ(fileNow().Refresh, "r-new");
    EXPECT_FALSE(std::filesystem::exists(leftover));
    EXPECT_EQ(refreshes(), 1u);
}

TEST_F(Refresh, OtherFailuresLeaveEverythingAsItWas) {
    saveFile(config);
    service.script("POST", "/auth/refresh", reply(503, R"({"message":"down for maintenance"})"));
    auto done = refresh(t.ctx, config);
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().text(), "down for maintenance");
    EXPECT_EQ(done.error().status(), 503);
    EXPECT_EQ(config.Refresh, "r-old");
    EXPECT_EQ(fileNow().Refresh, "r-old");
}

TEST_F(Refresh, CallRenewsBeforeAnExpiringToken) {
    config.Access = accessToken(59, "a1");
    saveFile(config);
    service.script("GET", "/me", reply(200, "{}"));
    ASSERT_TRUE(call(t.ctx, config, "GET", "/me"));
    auto me = service.requests("GET", "/me");
    ASSERT_EQ(me.size(), 1u);
    EXPECT_EQ(me[0].header("Authorization"), "Bearer " + config.Access);
    EXPECT_NE(config.Access, accessToken(59, "a1"));

    // 61 seconds ahead is far enough.
    Config lasting{service.api(), accessToken(61, "a2"), config.Refresh, ""};
    service.script("GET", "/me", reply(200, "{}"));
    ASSERT_TRUE(call(t.ctx, lasting, "GET", "/me"));
    EXPECT_EQ(refreshes(), 1u);
}

TEST_F(Refresh, CallRetriesOnceAfter401) {
    config.Access = "opaque-stale";
    saveFile(config);
    service.script("GET", "/me", reply(401, ""));
    service.script("GET", "/me", reply(401, R"({"error":"still no"})"));
    auto status = call(t.ctx, config, "GET", "/me");
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().text(), "still no");
    auto me = service.requests("GET", "/me");
    ASSERT_EQ(me.size(), 2u);
    EXPECT_EQ(me[0].header("Authorization"), "Bearer opaque-stale");
    EXPECT_EQ(me[1].header("Authorization"), "Bearer " + config.Access);
    EXPECT_EQ(refreshes(), 1u);
}

TEST_F(Refresh, FailedRenewalBeforeARequestSendsNothing) {
    config.Access = accessToken(0, "a1");
    config.Refresh = "r-unknown";
    saveFile(config);
    auto status = call(t.ctx, config, "GET", "/me");
    ASSERT_FALSE(status);
    EXPECT_EQ(
        status.error().text(),
        "your session ended (signed out, or ended in Settings → Sessions): run vesk login again");
    EXPECT_TRUE(service.requests("GET", "/me").empty());
}

TEST_F(Refresh, UploadAfter401SendsTheWholeArchiveAgain) {
    // Large enough to go out in many chunks.
    std::string archive(3 << 20, '\0');
    std::mt19937 random(7);
    for (char& c : archive) c = static_cast<char>(random());
    TextBody file(archive);

    config.Access = "opaque-stale";
    saveFile(config);
    service.script("POST", "/apps/a1/source", reply(401, R"({"error":"expired"})"));
    service.script("POST", "/apps/a1/source", reply(201, R"({"data":{"deployment":{"id":"d1"}}})"));
    nlohmann::json answer;
    auto status = upload(t.ctx, config, "/apps/a1/source?message=hi", file, into(answer));
    ASSERT_TRUE(status) << status.error().text();
    EXPECT_EQ(*status, 201);
    EXPECT_EQ(answer["deployment"]["id"], "d1");

    auto sent = service.requests("POST", "/apps/a1/source");
    ASSERT_EQ(sent.size(), 2u);
    for (const auto& r : sent) {
        EXPECT_EQ(r.target, "/apps/a1/source?message=hi");
        EXPECT_EQ(r.header("Content-Type"), "application/gzip");
        EXPECT_EQ(r.header("Transfer-Encoding"), "chunked");
        EXPECT_EQ(r.headers.count("content-length"), 0u);
        EXPECT_EQ(r.body.size(), archive.size());
        EXPECT_TRUE(r.body == archive);
    }
    EXPECT_EQ(sent[0].header("Authorization"), "Bearer opaque-stale");
    EXPECT_EQ(sent[1].header("Authorization"), "Bearer " + config.Access);
}

TEST_F(Refresh, UploadWithoutRefreshTokenReturnsThe401) {
    TextBody file("data");
    config.Refresh = "";
    service.script("POST", "/apps/a1/source", reply(401, ""));
    auto status = upload(t.ctx, config, "/apps/a1/source", file, nullptr);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().status(), 401);
    EXPECT_EQ(service.requests("POST", "/apps/a1/source").size(), 1u);
}

}  // namespace
}  // namespace vesk::api
