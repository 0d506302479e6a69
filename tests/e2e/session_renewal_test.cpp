#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "tokens.hpp"

#include <httplib.h>

#include "service_fixture.hpp"

// Renewal of the token pair by real vesk processes sharing one session file.
namespace vesk::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using local::base64url;

// An access token of the service's shape whose exp lies `seconds` from now (negative: past).
std::string accessToken(long long seconds, const std::string& id) {
    auto now = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::system_clock::now().time_since_epoch());
    return "eyJhbGciOiJIUzI1NiJ9." +
           base64url("{\"exp\":" + std::to_string(now.count() + seconds) + "}") + "." +
           base64url(id);
}

nlohmann::json sessionFile(const Sandbox& sandbox) {
    return nlohmann::json::parse(sandbox.read(sandbox.session()));
}

class Renewal : public ServiceTest {
  protected:
    // A signed-in session whose access token has run out, known to the service as `session`.
    void expiredSession(const std::string& session, const std::string& access,
                        const std::string& refresh) {
        sandbox.signIn(service.api(), access, refresh);
        service.edit([&](local::State& state) {
            state.access[access] = state.account.email;
            state.sessions[access] = session;
            state.refresh[refresh] = local::RefreshToken{false, {}, session};
        });
    }

    std::string identity() const {
        return "dev@example.com (dev) · hobby plan · " + service.api() + "\n";
    }
};

TEST_F(Renewal, TwoRunsWithExpiredTokensBothGetThrough) {
    int raced = 0;
    for (int round = 0; round < 20; ++round) {
        std::string session = "race-" + std::to_string(round);
        expiredSession(session, accessToken(-120, session), "r-" + session);
        std::size_t before = service.requests("POST", "/auth/refresh").size();

        Outcome first, second;
        std::thread a([&] { first = vesk({"whoami"}); });
        std::thread b([&] { second = vesk({"whoami"}); });
        a.join();
        b.join();

        for (const Outcome* r : {&first, &second}) {
            EXPECT_EQ(r->out, identity()) << "round " << round;
            EXPECT_EQ(r->err, "") << "round " << round;
            EXPECT_EQ(r->status, 0) << "round " << round;
        }
        std::size_t asked = service.requests("POST", "/auth/refresh").size() - before;
        EXPECT_TRUE(asked == 1 || asked == 2) << asked;
        if (asked == 2) ++raced;

        // The service issued one new pair; the file holds it.
        auto file = sessionFile(sandbox);
        const local::State now = service.edit([](local::State& state) { return state; });
        std::vector<std::string> unused;
        for (const auto& [token, refresh] : now.refresh) {
            if (refresh.session == session && !refresh.used) unused.push_back(token);
        }
        ASSERT_EQ(unused.size(), 1u) << "round " << round;
        EXPECT_EQ(file["refresh_token"], unused[0]);
        std::string access = file["access_token"];
        ASSERT_TRUE(now.sessions.contains(access));
        EXPECT_EQ(now.sessions.at(access), session);
        EXPECT_NE(access, accessToken(-120, session));
        EXPECT_EQ(file["api"], service.api());
        EXPECT_EQ(file["email"], "dev@example.com");
    }
    RecordProperty("rounds_through_409", raced);
    EXPECT_TRUE(fs::is_empty(sandbox.tmp()));
}

TEST_F(Renewal, ExpiredTokenIsRenewedBeforeTheRequest) {
    expiredSession("s1", accessToken(-1, "a"), "r-1");
    Outcome r = vesk({"whoami"});
    EXPECT_EQ(r.out, identity());
    EXPECT_EQ(r.status, 0);

    auto refreshes = service.requests("POST", "/auth/refresh");
    ASSERT_EQ(refreshes.size(), 1u);
    EXPECT_EQ(refreshes[0].body, R"({"refresh_token":"r-1"})");
    EXPECT_EQ(refreshes[0].headers.count("authorization"), 0u);
    auto me = service.requests("GET", "/me");
    ASSERT_EQ(me.size(), 1u);
    auto file = sessionFile(sandbox);
    EXPECT_EQ(me[0].header("Authorization"), "Bearer " + file["access_token"].get<std::string>());
    EXPECT_NE(file["refresh_token"], "r-1");
}

TEST_F(Renewal, RejectedTokenIsRenewedAndTheRequestSentAgain) {
    expiredSession("s1", "opaque-token-the-service-forgot", "r-1");
    service.edit(
        [&](local::State& state) { state.access.erase("opaque-token-the-service-forgot"); });
    Outcome r = vesk({"whoami"});
    EXPECT_EQ(r.out, identity());
    EXPECT_EQ(r.status, 0);
    auto me = service.requests("GET", "/me");
    ASSERT_EQ(me.size(), 2u);
    EXPECT_EQ(me[0].header("Authorization"), "Bearer opaque-token-the-service-forgot");
    EXPECT_EQ(me[1].header("Authorization"),
              "Bearer " + sessionFile(sandbox)["access_token"].get<std::string>());
}

TEST_F(Renewal, EndedSessionSignsOut) {
    const std::string ended =
        "vesk: your session ended (signed out, or ended in Settings → Sessions): run vesk login "
        "again\n";
    // A refresh token the service no longer knows, and one spent long ago.
    expiredSession("s1", accessToken(-1, "a"), "r-gone");
    service.edit([&](local::State& state) { state.refresh.erase("r-gone"); });
    Outcome r = vesk({"whoami"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, ended);
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(fs::exists(sandbox.session()));
    r = vesk({"whoami"});
    EXPECT_EQ(r.err, "vesk: you are not signed in: run vesk login\n");

    expiredSession("s2", accessToken(-1, "b"), "r-spent");
    service.edit([&](local::State& state) {
        state.refresh["r-spent"] = {true, local::Clock::now() - std::chrono::seconds(30), "s2"};
    });
    r = vesk({"whoami"});
    EXPECT_EQ(r.err, ended);
    EXPECT_FALSE(fs::exists(sandbox.session()));
    EXPECT_TRUE(service.requests("GET", "/me").empty());
}

TEST_F(Renewal, RaceLostWithoutARenewalInTheFile) {
    expiredSession("s1", accessToken(-1, "a"), "r-1");
    service.script("POST", "/auth/refresh",
                   local::Reply{409, R"({"error":"used"})", {}, "application/json", {}});
    Outcome r = vesk({"whoami"});
    EXPECT_EQ(
        r.err,
        "vesk: your session was refreshed elsewhere at the same moment: run the command again\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(sessionFile(sandbox)["refresh_token"], "r-1");
}

// Whether the run's save has begun to show: its temporary file holds the new pair, or the session
// file holds it already.
bool saveUnderWay(const fs::path& folder, const std::string& spent) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        std::error_code gone;
        const std::string name = e.path().filename().string();
        if (name.starts_with("config-") && fs::file_size(e.path(), gone) > 0 && !gone) return true;
        if (name == "config.json") {
            std::ifstream in(e.path());
            std::stringstream text;
            text << in.rdbuf();
            if (text.str().find(spent) == std::string::npos) return true;
        }
    }
    return false;
}

// A service that spends each refresh token once, for good (no grace for a second use), and a
// kill (SIGKILL: nothing can hold it) stepped through the 10 ms after the run's save has begun to
// show: while the pair is written, flushed to the disk and renamed. The next command must find
// the session, taken up from what the killed save left where the kill came before the rename.
TEST_F(Renewal, KilledRenewalsLoseNoSession) {
    std::mutex mutex;
    std::condition_variable sent;
    int answers = 0;
    local::Service rotating;  // stopped before what its handlers touch goes
    rotating.handle(
        "POST", "/auth/refresh", [&](const httplib::Request& req, httplib::Response& res) {
            auto& state = rotating.state();
            std::string token =
                nlohmann::json::parse(req.body, nullptr, false).value("refresh_token", "");
            auto it = state.refresh.find(token);
            if (it == state.refresh.end() || it->second.used) {
                local::sendError(res, 401, "session_ended", "this session has ended");
                return;
            }
            it->second.used = true;
            const std::string n = std::to_string(state.refresh.size());
            const std::string access = "a-" + n, refresh = "r-" + n;
            state.access[access] = state.account.email;
            state.refresh[refresh] = local::RefreshToken{false, {}, it->second.session};
            auto body = std::make_shared<std::string>(nlohmann::json{
                {"data", {{"tokens", {{"access_token", access}, {"refresh_token", refresh}}}}}}
                                                          .dump());
            res.set_content_provider(
                body->size(), "application/json",
                [body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                    return sink.write(body->data() + offset, length);
                },
                [&](bool) {
                    std::lock_guard lock(mutex);
                    ++answers;
                    sent.notify_all();
                });
        });
    local::installRoutes(rotating);
    ASSERT_GT(rotating.start(), 0);

    const int trials = 50;
    int lost = 0;
    for (int trial = 0; trial < trials; ++trial) {
        // An access token the service no longer takes: /me answers 401, then the pair is renewed.
        const std::string refresh = "start-" + std::to_string(trial);
        sandbox.signIn(rotating.api(), "stale", refresh);
        rotating.edit([&](local::State& state) {
            state.refresh[refresh] = local::RefreshToken{false, {}, "s"};
        });
        int before;
        {
            std::lock_guard lock(mutex);
            before = answers;
        }
        TerminalRun run(sandbox.launch({"whoami"}, rotating.api()));
        {
            std::unique_lock lock(mutex);
            ASSERT_TRUE(sent.wait_for(lock, 30s, [&] { return answers > before; })) << trial;
        }
        const auto limit = std::chrono::steady_clock::now() + 30s;
        while (!saveUnderWay(sandbox.session().parent_path(), refresh) &&
               std::chrono::steady_clock::now() < limit) {
        }
        const auto at = std::chrono::steady_clock::now() + std::chrono::microseconds(200 * trial);
        while (std::chrono::steady_clock::now() < at) {
        }
        run.signal(SIGKILL);
        run.finish();

        Outcome next = runPiped(sandbox.launch({"whoami"}, rotating.api()));
        if (next.status != 0) {
            ++lost;
            ADD_FAILURE() << "trial " << trial << ": " << next.err;
        }
    }
    RecordProperty("sessions_lost", lost);
    EXPECT_EQ(lost, 0);
}

// Every file below `root` but `except`, with its content.
std::vector<std::pair<fs::path, std::string>> filesBelow(const fs::path& root,
                                                         const fs::path& except) {
    std::vector<std::pair<fs::path, std::string>> out;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (!e.is_regular_file() || e.path() == except) continue;
        std::ifstream in(e.path(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        out.emplace_back(e.path(), s.str());
    }
    return out;
}

TEST_F(Renewal, TokensStayInTheSessionFile) {
    local::Options options;
    options.autoApprove = true;
    local::Service approving(options);
    local::installRoutes(approving);
    ASSERT_GT(approving.start(), 0);

    std::vector<Outcome> runs;
    std::set<std::string> tokens;
    auto note = [&] {
        approving.edit([&](local::State& state) {
            for (const auto& [token, email] : state.access) tokens.insert(token);
            for (const auto& [token, refresh] : state.refresh) tokens.insert(token);
        });
    };
    auto run = [&](std::vector<std::string> args) {
        Launch l = sandbox.launch(std::move(args), approving.api());
        l.env["PATH"] = sandbox.tmp().string();
        runs.push_back(runPiped(l));
        note();
        for (const auto& [path, content] : filesBelow(sandbox.root(), sandbox.session())) {
            for (const std::string& token : tokens)
                EXPECT_EQ(content.find(token), std::string::npos) << path;
        }
    };
    run({"login"});
    run({"whoami"});
    // The access token goes stale: the next command renews the pair.
    auto file = sessionFile(sandbox);
    file["access_token"] = accessToken(-5, "stale");
    approving.edit(
        [&](local::State& state) { state.access[file["access_token"]] = "dev@example.com"; });
    sandbox.write(sandbox.session(), file.dump(2));
    run({"whoami"});
    run({"logout"});
    run({"whoami"});

    ASSERT_EQ(runs.size(), 5u);
    EXPECT_EQ(runs[0].status, 0);
    EXPECT_EQ(runs[2].status, 0);
    EXPECT_EQ(runs[3].out, "Signed out.\n");
    EXPECT_EQ(runs[4].status, 1);
    EXPECT_GE(tokens.size(), 4u);
    for (const Outcome& r : runs) {
        for (const std::string& token : tokens) {
            EXPECT_EQ(r.out.find(token), std::string::npos);
            EXPECT_EQ(r.err.find(token), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace vesk::testing
