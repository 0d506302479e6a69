#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "tokens.hpp"

#include "service_fixture.hpp"

// Renewal of the token pair by real vesk processes sharing one session file.
namespace vesk::testing {
namespace {

namespace fs = std::filesystem;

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
        std::lock_guard lock(service.mutex());
        service.state().access[access] = service.state().account.email;
        service.state().sessions[access] = session;
        service.state().refresh[refresh] = local::RefreshToken{false, {}, session};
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
        std::lock_guard lock(service.mutex());
        std::vector<std::string> unused;
        for (const auto& [token, refresh] : service.state().refresh) {
            if (refresh.session == session && !refresh.used) unused.push_back(token);
        }
        ASSERT_EQ(unused.size(), 1u) << "round " << round;
        EXPECT_EQ(file["refresh_token"], unused[0]);
        std::string access = file["access_token"];
        EXPECT_EQ(service.state().sessions[access], session);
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
    {
        std::lock_guard lock(service.mutex());
        service.state().access.erase("opaque-token-the-service-forgot");
    }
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
    {
        std::lock_guard lock(service.mutex());
        service.state().refresh.erase("r-gone");
    }
    Outcome r = vesk({"whoami"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, ended);
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(fs::exists(sandbox.session()));
    r = vesk({"whoami"});
    EXPECT_EQ(r.err, "vesk: you are not signed in: run vesk login\n");

    expiredSession("s2", accessToken(-1, "b"), "r-spent");
    {
        std::lock_guard lock(service.mutex());
        service.state().refresh["r-spent"] = {true, local::Clock::now() - std::chrono::seconds(30),
                                              "s2"};
    }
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
        std::lock_guard lock(approving.mutex());
        for (const auto& [token, email] : approving.state().access) tokens.insert(token);
        for (const auto& [token, refresh] : approving.state().refresh) tokens.insert(token);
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
    {
        std::lock_guard lock(approving.mutex());
        approving.state().access[file["access_token"]] = "dev@example.com";
    }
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
