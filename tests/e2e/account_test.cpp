/*
 * Runs the login, whoami and logout commands as a user would and checks their exact output, exit
 * status, the session file on disk and the requests the service recorded. Tests share a fixture
 * with a sandbox for files and a local service. Where login has to finish without a person, a test
 * starts a second service that approves by itself. Elsewhere the test signs in through the fixture
 * or plays the person at the browser.
 */
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <httplib.h>

#include "service_fixture.hpp"

// Signing in, out, and asking who is signed in, with the built vesk against the local service.
namespace vesk::testing {
namespace {

namespace fs = std::filesystem;

// `st` starts zeroed, so a file that is not there gives mode 0 and fails the comparison. The mask
// drops the file type and keeps the permission and special bits.
unsigned mode(const fs::path& p) {
    struct stat st {};
    stat(p.c_str(), &st);
    return st.st_mode & 07777;
}

// Sorted because a directory iterator gives its entries in no fixed order.
std::vector<std::string> names(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// Adds control over the browser opener, through the PATH a run gets, and the line that whoami is
// expected to print.
class Account : public ServiceTest {
  protected:
    // A PATH holding only a stand-in for the browser opener, which notes what it was asked to open.
    std::string browserPath() const {
        fs::path bin = sandbox.root() / "bin";
        fs::create_directories(bin);
        fs::path opener = bin / "xdg-open";
        // The script manages with /bin/sh by its full path and the shell's own printf, as its PATH
        // holds nothing else. It appends, so a second opening would show up as a second line.
        std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << opened().string()
                              << "'\n";
        fs::permissions(opener, fs::perms::owner_all);
        return bin.string();
    }
    fs::path opened() const { return sandbox.root() / "opened"; }

    // A launch whose PATH holds no browser opener at all.
    Launch withoutBrowser(std::vector<std::string> args, const std::string& api) const {
        Launch l = sandbox.launch(std::move(args), api);
        fs::create_directories(sandbox.root() / "empty-bin");
        l.env["PATH"] = (sandbox.root() / "empty-bin").string();
        return l;
    }

    // The account shown has to match the one the local service answers with. Just the address
    // differs between tests, as some sign in to a second service.
    std::string identity(const std::string& api) const {
        return "dev@example.com (dev) · hobby plan · " + api + "\n";
    }
};

// Login runs at a terminal and blocks while the test acts as the browser, so the steps must keep
// this order: wait for the prompt, read the code, approve, then collect the outcome.
TEST_F(Account, SignInThroughTheApprovalPage) {
    Launch l = launch({"login"});
    l.env["PATH"] = browserPath();
    TerminalRun run(l);
    // Once this text is out, the service has issued the code, so the device can be looked up.
    ASSERT_TRUE(run.waitForOutput("  Waiting for the approval…\n"));

    // The lambda returns a copy, so the checks below do not read the service's state while it is
    // still handling requests.
    auto devices = service.edit([](local::State& state) { return state.devices; });
    ASSERT_EQ(devices.size(), 1u);
    const std::string code = devices.begin()->second.userCode;
    // The person at the browser: opens the page, checks the code, approves.
    httplib::Client browser("127.0.0.1", service.port());
    auto page = browser.Get(("/approve?code=" + code).c_str());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("<strong>" + code + "</strong>"), std::string::npos);
    auto approved = browser.Post("/approve", "code=" + code, "application/x-www-form-urlencoded");
    ASSERT_TRUE(approved);
    EXPECT_EQ(approved->status, 200);

    Outcome r = run.finish();
    std::string pageURL = service.root() + "/approve?code=" + code;
    EXPECT_EQ(r.out, "\n  Your code:  " + code + "\n\n  Approve it in your browser: " + pageURL +
                         "\n  (opened in your browser)\n\n  Waiting for the approval…\n\n  Signed "
                         "in as dev@example.com.\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    // Exactly one line: the opener was run once, with the same address that was printed.
    EXPECT_EQ(sandbox.read(opened()), pageURL + "\n");

    std::string session = sandbox.read(sandbox.session());
    // ordered_json keeps the keys as they stand in the file. The plain json type would sort them,
    // and the check of their order would mean nothing.
    auto doc = nlohmann::ordered_json::parse(session);
    std::vector<std::string> keys;
    for (const auto& [key, value] : doc.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"api", "access_token", "refresh_token", "email"}));
    EXPECT_EQ(doc["api"], service.api());
    EXPECT_EQ(doc["email"], "dev@example.com");
    // Pins the file's layout, a two-space indent with no line break at the end.
    EXPECT_EQ(session, doc.dump(2));
    EXPECT_FALSE(session.ends_with("\n"));
    // The tokens in the file grant access to the account, so the file and its folder must be
    // closed to other users.
    EXPECT_EQ(mode(sandbox.session()), 0600u);
    EXPECT_EQ(mode(sandbox.session().parent_path()), 0700u);
    // Nothing else may stay in the folder, such as a temporary file from the write.
    EXPECT_EQ(names(sandbox.session().parent_path()), std::vector<std::string>{"config.json"});

    // The stored tokens must be ones that the service really issued.
    service.edit([&](local::State& state) {
        EXPECT_TRUE(state.access.contains(doc["access_token"].get<std::string>()));
        EXPECT_TRUE(state.refresh.contains(doc["refresh_token"].get<std::string>()));
    });
    r = vesk({"whoami"});
    EXPECT_EQ(r.out, identity(service.api()));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

TEST_F(Account, LoginWithApiSwitchesAndKeepsTheAddress) {
    local::Service approving(autoApprove());
    local::installRoutes(approving);
    ASSERT_GT(approving.start(), 0);

    // Three slashes are added to the address, and the stored one below must equal the address
    // without them.
    Outcome r = runPiped(withoutBrowser({"login", "--api", approving.api() + "///"}, ""));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.starts_with("\n  Your code:  ")) << r.out;
    EXPECT_EQ(r.out.find("(opened in your browser)"), std::string::npos);
    EXPECT_TRUE(
        r.out.ends_with("\n  Waiting for the approval…\n\n  Signed in as dev@example.com.\n"))
        << r.out;
    auto doc = nlohmann::json::parse(sandbox.read(sandbox.session()));
    EXPECT_EQ(doc["api"], approving.api());

    // Later runs use the stored address without being told.
    r = runPiped(sandbox.launch({"whoami"}));
    EXPECT_EQ(r.out, identity(approving.api()));
    EXPECT_EQ(r.status, 0);
    // The fixture's own service saw no request, so both runs went to the address given at login.
    EXPECT_TRUE(service.requests().empty());
}

// A damaged session stops whoami but must not stop login, which is the way out that the error
// message names.
TEST_F(Account, LoginReplacesADamagedSession) {
    local::Service approving(autoApprove());
    local::installRoutes(approving);
    ASSERT_GT(approving.start(), 0);
    // JSON cut off in the middle, as a broken write would leave it.
    sandbox.write(sandbox.session(), "{\"api\": ");

    Outcome r = runPiped(withoutBrowser({"whoami"}, approving.api()));
    EXPECT_EQ(r.err, "vesk: " + sandbox.session().string() + " is damaged: run vesk login again\n");
    EXPECT_EQ(r.status, 1);

    r = runPiped(withoutBrowser({"login"}, approving.api()));
    EXPECT_EQ(r.status, 0) << r.err;
    r = runPiped(withoutBrowser({"whoami"}, approving.api()));
    EXPECT_EQ(r.out, identity(approving.api()));
}

TEST_F(Account, LoginRefusesAnUnencryptedAddressBeforeAnyRequest) {
    Outcome r = runPiped(withoutBrowser({"login", "--api", "http://example.com/api/v1"}, ""));
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "vesk: \"http://example.com/api/v1\": the API address must start with https:// (your "
              "session would "
              "travel unencrypted)\n");
    EXPECT_EQ(r.status, 1);
    // The refusal comes before anything is stored.
    EXPECT_FALSE(fs::exists(sandbox.session()));
}

// Two groups of bad input, each tried with whoami and logout: first unusable addresses with a good
// session, then a usable address with damaged session files.
TEST_F(Account, AddressesAndSessionFilesThatCannotBeUsed) {
    const std::pair<std::string, std::string> cases[] = {
        {"http://api.example.com/api/v1",
         "vesk: \"http://api.example.com/api/v1\": the API address must start with https:// (your "
         "session would "
         "travel unencrypted)\n"},
        {"http://LOCALHOST:8080",
         "vesk: \"http://LOCALHOST:8080\": the API address must start with https:// (your "
         "session would travel unencrypted)\n"},
        {"localhost:8080", "vesk: \"localhost:8080\" is not an API address (https://…)\n"},
        {"https://", "vesk: \"https://\" is not an API address (https://…)\n"},
    };
    // Signed in first, so that the errors below come from the address and not from a missing
    // session.
    signIn();
    for (const auto& [api, err] : cases) {
        for (const char* command : {"whoami", "logout"}) {
            Outcome r = runPiped(sandbox.launch({command}, api));
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, err);
            EXPECT_EQ(r.status, 1);
        }
    }
    // Even logout leaves the session file in place when it refuses the address.
    EXPECT_TRUE(fs::exists(sandbox.session()));

    // Four kinds of damage: an empty file, JSON cut short, a list where an object belongs, and a
    // field of the wrong type.
    for (std::string damaged : {"", "{", "[]", "{\"email\": 42}"}) {
        sandbox.write(sandbox.session(), damaged);
        for (const char* command : {"whoami", "logout"}) {
            Outcome r = vesk({command});
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, "vesk: " + sandbox.session().string() +
                                 " is damaged: run vesk login again\n");
            EXPECT_EQ(r.status, 1);
        }
        EXPECT_TRUE(fs::exists(sandbox.session()));
    }
    // No request went out in either group, since each run failed before it reached the service.
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(Account, WhoamiShowsTheAccountAndNamesTheCommand) {
    signIn();
    Outcome r = vesk({"whoami"});
    EXPECT_EQ(r.out, identity(service.api()));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    auto me = service.requests("GET", "/me");
    // Asserted, not just expected, because the lines below read me[0].
    ASSERT_EQ(me.size(), 1u);
    EXPECT_EQ(me[0].header("Authorization"), "Bearer test-access");
    EXPECT_EQ(me[0].header("X-Vesk-Command"), "whoami");
    // The run's identifier is checked by its length alone, as its value is not known to the test.
    EXPECT_EQ(me[0].header("X-Vesk-Run").size(), 16u);
    EXPECT_EQ(me[0].header("Accept"), "application/json");
    EXPECT_TRUE(me[0].header("User-Agent").starts_with("vesk/0.3.0 ("))
        << me[0].header("User-Agent");
    // The ending names the system and processor, so this expectation holds for a build for 64-bit
    // x86 Linux.
    EXPECT_TRUE(me[0].header("User-Agent").ends_with("; linux/amd64)"))
        << me[0].header("User-Agent");
}

TEST_F(Account, WhoamiWhenSignedOut) {
    Outcome r = vesk({"whoami"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "vesk: you are not signed in: run vesk login\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(service.requests().empty());
}

// Signing out has to take effect on both sides: the file is gone here, and the service no longer
// accepts either token.
TEST_F(Account, LogoutEndsTheSessionAndRemovesTheFile) {
    signIn();
    Outcome r = vesk({"logout"});
    EXPECT_EQ(r.out, "Signed out.\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(fs::exists(sandbox.session()));
    auto sent = service.requests("POST", "/auth/logout");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].header("Authorization"), "Bearer test-access");
    service.edit([&](local::State& state) {
        EXPECT_FALSE(state.access.contains("test-access"));
        EXPECT_FALSE(state.refresh.contains("test-refresh"));
    });

    // Nobody signed in: nothing to tell the service.
    r = vesk({"logout"});
    EXPECT_EQ(r.out, "Signed out.\n");
    EXPECT_EQ(r.status, 0);
    // Still the one request from the first logout, so the second sent none.
    EXPECT_EQ(service.requests("POST", "/auth/logout").size(), 1u);
}

// Logout must succeed locally whatever happens to the request, or a user without a connection
// could not sign out.
TEST_F(Account, LogoutWithoutTheServiceStillRemovesTheFile) {
    // Port 1 on the local machine, where no server is expected to listen, so the connection fails
    // at once.
    const std::string unreachable = "http://127.0.0.1:1/api/v1";
    sandbox.signIn(unreachable);
    Outcome r = runPiped(sandbox.launch({"logout"}, unreachable));
    EXPECT_EQ(r.out, "Signed out.\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(fs::exists(sandbox.session()));

    // Nor does any answer of the service keep it.
    signIn();
    // An error status with a body that is not JSON, so neither the status nor the parsing of the
    // answer may keep the file.
    service.script("POST", "/auth/logout",
                   local::Reply{500, "<html>oops</html>", {}, "text/html", {}});
    r = vesk({"logout"});
    EXPECT_EQ(r.out, "Signed out.\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(fs::exists(sandbox.session()));
}

}  // namespace
}  // namespace vesk::testing
