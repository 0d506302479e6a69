#include <filesystem>

#include <gtest/gtest.h>

#include "tokens.hpp"

#include "service_fixture.hpp"

// A session belongs to the API it was made with: pointed at another API, vesk is signed out
// there, its tokens go nowhere, and nothing that API answers touches the session file.
namespace vesk::testing {
namespace {

namespace fs = std::filesystem;

// An access token whose exp lies in the past, so that any use of it starts with a renewal.
std::string expiredToken() {
    auto now = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::system_clock::now().time_since_epoch());
    return "eyJhbGciOiJIUzI1NiJ9." +
           local::base64url("{\"exp\":" + std::to_string(now.count() - 120) + "}") + "." +
           local::base64url("s1");
}

class OtherAPI : public ServiceTest {
  protected:
    void SetUp() override {
        ServiceTest::SetUp();
        local::installRoutes(other);
        ASSERT_GT(other.start(), 0);
    }

    // vesk in the work folder, pointed at `api` through VESK_API_URL.
    Outcome at(const std::string& api, std::vector<std::string> args) const {
        Launch l = sandbox.launch(std::move(args), api);
        fs::create_directories(sandbox.root() / "empty-bin");
        l.env["PATH"] = (sandbox.root() / "empty-bin").string();
        return runPiped(l);
    }

    local::Service other{autoApprove()};
};

TEST_F(OtherAPI, CommandsThereActSignedOutAndSendNoToken) {
    // Expired, so that any use would start by sending the refresh token.
    sandbox.signIn(service.api(), expiredToken(), "r-here");
    sandbox.write("index.html", "<h1>hi</h1>\n");
    const std::string session = sandbox.read(sandbox.session());
    const std::vector<std::string> commands[] = {
        {"whoami"},
        {"projects"},
        {"db"},
        {"deploy", "--yes"},
        {"status", "--project", "web"},
        {"env", "--project", "web"},
        {"logs", "--project", "web"},
    };
    const std::string err = "vesk: you are not signed in to " + other.api() + ": run vesk login\n";
    for (const auto& args : commands) {
        Outcome r = at(other.api() + "/", args);
        EXPECT_EQ(r.err, err) << args[0];
        EXPECT_EQ(r.out, "") << args[0];
        EXPECT_EQ(r.status, 1) << args[0];
        EXPECT_EQ(sandbox.read(sandbox.session()), session) << args[0];
    }
    EXPECT_TRUE(other.requests().empty());
    EXPECT_TRUE(service.requests().empty());
}

// A file that holds no access token is nobody's session, whatever address it was left with.
TEST_F(OtherAPI, ASignedOutFileReadsSignedOutAtAnyAddress) {
    const std::string files[] = {
        R"({"api":")" + service.api() + R"(","access_token":"","refresh_token":"","email":""})",
        R"({"api":")" + service.api() + R"(","access_token":"","refresh_token":"r-left"})",
        R"({"api":"","access_token":"","refresh_token":"","email":"dev@example.com"})",
    };
    for (const std::string& file : files) {
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"whoami"}, std::vector<std::string>{"projects"},
              std::vector<std::string>{"status", "--project", "web"}}) {
            sandbox.write(sandbox.session(), file);
            Outcome r = at(other.api(), args);
            EXPECT_EQ(r.err, "vesk: you are not signed in: run vesk login\n") << file << args[0];
            EXPECT_EQ(r.status, 1) << file << args[0];
        }
        Outcome r = at(other.api(), {"logout"});
        EXPECT_EQ(r.out, "Signed out.\n") << file;
        EXPECT_EQ(r.status, 0) << file;
        EXPECT_FALSE(fs::exists(sandbox.session())) << file;
    }
    EXPECT_TRUE(other.requests().empty());
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(OtherAPI, TheSameAPIWrittenAnotherWayKeepsTheSession) {
    signIn();
    const std::string api = service.api();
    const std::string spelled = "HTTP" + api.substr(4) + "//";
    Outcome r = at(spelled, {"whoami"});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "dev@example.com (dev) · hobby plan · " + api + "\n");
    EXPECT_EQ(r.status, 0);
    auto me = service.requests("GET", "/me");
    ASSERT_EQ(me.size(), 1u);
    EXPECT_EQ(me[0].header("Authorization"), "Bearer test-access");
}

TEST_F(OtherAPI, LogoutThereLeavesTheSessionAlone) {
    signIn();
    const std::string session = sandbox.read(sandbox.session());
    Outcome r = at(other.api(), {"logout"});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "You are not signed in to " + other.api() + "; your session for " +
                         service.api() + " stays.\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(sandbox.read(sandbox.session()), session);
    EXPECT_TRUE(other.requests().empty());
    EXPECT_TRUE(service.requests().empty());

    // At its own address the session ends as always.
    r = at(service.api(), {"logout"});
    EXPECT_EQ(r.out, "Signed out.\n");
    EXPECT_FALSE(fs::exists(sandbox.session()));
    EXPECT_EQ(service.requests("POST", "/auth/logout").size(), 1u);
}

TEST_F(OtherAPI, LoginThereReplacesTheSession) {
    signIn();
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"login"}, std::vector<std::string>{"login", "--api", ""}}) {
        std::vector<std::string> words = args;
        std::string env = other.api();
        if (words.size() == 3) {
            words[2] = other.api();
            env = "";
        }
        fs::remove(sandbox.session());
        signIn();
        Outcome r = at(env, words);
        EXPECT_EQ(r.err, "") << words.size();
        EXPECT_EQ(r.status, 0) << words.size();
        auto doc = nlohmann::json::parse(sandbox.read(sandbox.session()));
        EXPECT_EQ(doc["api"], other.api());
        EXPECT_NE(doc["access_token"], "test-access");
        EXPECT_NE(doc["refresh_token"], "test-refresh");

        // From then on the new address is the session's, and the first one's is signed out.
        r = at("", {"whoami"});
        EXPECT_EQ(r.out, "dev@example.com (dev) · hobby plan · " + other.api() + "\n");
        r = at(service.api(), {"whoami"});
        EXPECT_EQ(r.err, "vesk: you are not signed in to " + service.api() + ": run vesk login\n");
    }
    for (const auto& request : other.requests()) {
        EXPECT_NE(request.header("Authorization"), "Bearer test-access") << request.target;
        EXPECT_EQ(request.body.find("test-refresh"), std::string::npos) << request.target;
    }
    EXPECT_TRUE(service.requests().empty());
}

}  // namespace
}  // namespace vesk::testing
