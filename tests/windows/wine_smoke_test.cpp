#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include <openssl/evp.h>

#include "base/version.hpp"
#include "process.hpp"
#include "routes.hpp"
#include "sandbox.hpp"
#include "service.hpp"
#include "test_paths.hpp"

// The Windows program, run under wine as a user would run it, against the local service running
// natively on loopback (wine shares it). scripts/test-windows prepares the wine prefix and names
// it in WINEPREFIX, with a certificate authority for "localhost" that the prefix's root store
// trusts, in VESK_WINE_CA.
namespace vesk::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const fs::path kExe = kWindowsBinary;

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// The prefix's user folder (drive_c/users/NAME, the one that is not Public).
fs::path wineUser() {
    for (const auto& entry :
         fs::directory_iterator(fs::path(env("WINEPREFIX")) / "drive_c/users")) {
        if (entry.path().filename() != "Public" && fs::exists(entry.path() / "AppData"))
            return entry.path();
    }
    return {};
}

// Points a folder of the prefix at a folder of the test: wine sets AppData and the temporary
// folder itself, whatever the Linux environment says.
void redirect(const fs::path& link, const fs::path& target) {
    std::error_code ec;
    fs::remove_all(link, ec);
    fs::create_directories(link.parent_path());
    fs::create_directory_symlink(target, link);
}

// Wine may wrap what reaches a console in escape sequences; pipes should carry none, but a
// stray one must not fail a byte comparison.
std::string plain(const std::string& text) {
    static const std::regex escapes("\x1b\\[[0-9;?]*[A-Za-z]|\x1b\\][^\x07]*\x07");
    return std::regex_replace(text, escapes, "");
}

std::string sha256(const std::string& bytes) {
    unsigned char sum[EVP_MAX_MD_SIZE];
    unsigned size = 0;
    EVP_Digest(bytes.data(), bytes.size(), sum, &size, EVP_sha256(), nullptr);
    std::string out;
    for (unsigned i = 0; i < size; ++i) {
        out += "0123456789abcdef"[sum[i] >> 4];
        out += "0123456789abcdef"[sum[i] & 0xF];
    }
    return out;
}

local::Options autoApproving() {
    local::Options options;
    options.autoApprove = true;
    return options;
}

class Wine : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(env("WINEPREFIX").empty()) << "run through scripts/test-windows";
        fs::path user = wineUser();
        ASSERT_FALSE(user.empty()) << "no user folder in the wine prefix";
        redirect(user / "AppData/Roaming", sandbox.config());
        redirect(user / "Temp", sandbox.tmp());
        local::installRoutes(service);
        ASSERT_GT(service.start(), 0);
    }

    // The prefix gets its own folders back, so that no later start of wine meets a dangling link.
    void TearDown() override {
        fs::path user = wineUser();
        for (const char* folder : {"AppData/Roaming", "Temp"}) {
            std::error_code ec;
            if (!fs::is_symlink(user / folder, ec)) continue;
            fs::remove(user / folder, ec);
            fs::create_directories(user / folder, ec);
        }
    }

    // vesk.exe (or `program`) under wine in the work folder, standard input a pipe.
    Outcome vesk(std::vector<std::string> args, std::string input = "", fs::path program = kExe,
                 fs::path cwd = {}) const {
        Launch l = sandbox.launch({}, service.api());
        l.program = "/usr/bin/wine";
        l.args = {program.string()};
        l.args.insert(l.args.end(), args.begin(), args.end());
        l.input = std::move(input);
        l.env["WINEPREFIX"] = env("WINEPREFIX");
        l.env["WINEDEBUG"] = "-all";
        l.env["WINEDLLOVERRIDES"] = "winemenubuilder.exe,winebrowser.exe=d";
        l.env.erase("DISPLAY");
        if (!cwd.empty()) l.cwd = cwd;
        l.timeout = std::chrono::seconds(120);
        Outcome r = runPiped(l);
        r.out = plain(r.out);
        r.err = plain(r.err);
        return r;
    }

    // The same command run by the Linux build, for comparison.
    Outcome linux(std::vector<std::string> args) const {
        Launch l = sandbox.launch(std::move(args), service.api());
        return runPiped(l);
    }

    void signIn() {
        sandbox.signIn(service.api());
        std::lock_guard lock(service.mutex());
        service.state().access["test-access"] = service.state().account.email;
        service.state().refresh["test-refresh"] = {};
    }

    std::string addApp(const std::string& id, const std::string& name) {
        std::lock_guard lock(service.mutex());
        local::AppRecord app;
        app.id = id;
        app.name = name;
        app.subdomain = name + ".apps.example.test";
        service.state().apps.push_back(app);
        return id;
    }

    // The entries of the last archive uploaded to the project, as GNU tar reads them.
    std::vector<std::string> uploadedEntries(const std::string& app, const fs::path& into = {}) {
        auto uploads = service.requests("POST", "/apps/" + app + "/source");
        EXPECT_FALSE(uploads.empty());
        if (uploads.empty()) return {};
        fs::path archive = sandbox.root() / "received.tar.gz";
        std::ofstream(archive, std::ios::binary) << uploads.back().body;
        Launch list;
        list.program = "/usr/bin/tar";
        list.args = {"-tzf", archive.string()};
        list.env = sandbox.env();
        auto r = runPiped(list);
        EXPECT_EQ(r.status, 0) << r.err;
        if (!into.empty()) {
            fs::create_directories(into);
            list.args = {"-xzf", archive.string(), "-C", into.string()};
            EXPECT_EQ(runPiped(list).status, 0);
        }
        std::vector<std::string> names;
        std::istringstream lines(r.out);
        for (std::string line; std::getline(lines, line);) names.push_back(line);
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string lastApp() {
        std::lock_guard lock(service.mutex());
        return service.state().apps.empty() ? "" : service.state().apps.back().id;
    }

    Sandbox sandbox;
    local::Service service{autoApproving()};
};

TEST_F(Wine, VersionAndHelpAreTheLinuxProgramsBytes) {
    for (std::vector<std::string> args :
         {std::vector<std::string>{"version"}, {"--help"}, {"help", "deploy"}}) {
        auto windows = vesk(args);
        auto native = linux(args);
        EXPECT_EQ(windows.status, native.status) << args[0];
        EXPECT_EQ(windows.out, native.out) << args[0];
        EXPECT_EQ(windows.err, native.err) << args[0];
    }
    auto r = vesk({"version"});
    EXPECT_EQ(r.out, std::string("vesk ") + vesk::kVersion + "\n");
    EXPECT_EQ(r.out.find('\r'), std::string::npos);
}

TEST_F(Wine, SignsInThroughTheServiceAndRunsTheProjectCommands) {
    auto login = vesk({"login"});
    ASSERT_EQ(login.status, 0) << login.out << login.err;
    // The session file lies in AppData, where the prefix's AppData points.
    EXPECT_TRUE(fs::exists(sandbox.config() / "vesk" / "config.json"));
    auto logins = service.requests("POST", "/auth/cli/start");
    ASSERT_FALSE(logins.empty());
    EXPECT_NE(logins[0].header("User-Agent").find("; windows/amd64)"), std::string::npos)
        << logins[0].header("User-Agent");

    auto who = vesk({"whoami"});
    EXPECT_EQ(who.status, 0) << who.err;
    EXPECT_EQ(who.out, linux({"whoami"}).out);

    addApp("app-1", "shop");
    addApp("app-2", "blog");
    auto projects = vesk({"projects"});
    EXPECT_EQ(projects.status, 0) << projects.err;
    EXPECT_EQ(projects.out, linux({"projects"}).out);

    auto link = vesk({"link", "blog"});
    EXPECT_EQ(link.status, 0) << link.out << link.err;
    EXPECT_TRUE(fs::exists(sandbox.work() / ".vesk" / "project.json"));
    auto status = vesk({"status"});
    EXPECT_EQ(status.status, 0) << status.err;
    EXPECT_EQ(status.out, linux({"status"}).out);

    auto set = vesk({"env", "set", "GREETING"}, "hello, wörld\n");
    EXPECT_EQ(set.status, 0) << set.out << set.err;
    {
        std::lock_guard lock(service.mutex());
        EXPECT_EQ(service.state().app("app-2")->env["GREETING"], "hello, wörld");
    }
    auto logs = vesk({"logs"});
    EXPECT_EQ(logs.out, linux({"logs"}).out);
    EXPECT_EQ(logs.err, linux({"logs"}).err);
    EXPECT_EQ(logs.status, linux({"logs"}).status);
}

TEST_F(Wine, DeploysTheExampleSiteToLiveWithTheFilesTheLinuxProgramSends) {
    signIn();
    fs::path site = fs::path(kSourceDir) / "examples/hello-site";
    fs::path other = sandbox.root() / "linux-site";
    fs::copy(site, sandbox.work(), fs::copy_options::recursive);
    fs::copy(site, other, fs::copy_options::recursive);

    auto r = vesk({"deploy", "--yes"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("\n✓ Live: https://"), std::string::npos) << r.out;
    auto windowsApp = lastApp();
    auto sent = uploadedEntries(windowsApp, sandbox.root() / "from-windows");
    // The archive was made in the temporary folder and is gone.
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(sandbox.tmp())) {
        // wine keeps a folder of its own there.
        std::string name = e.path().filename().string();
        if (!name.starts_with("wine-")) left.push_back(name);
    }
    EXPECT_EQ(left, std::vector<std::string>{});

    Launch l = sandbox.launch({"deploy", "--yes"}, service.api());
    l.cwd = other;
    auto native = runPiped(l);
    ASSERT_EQ(native.status, 0) << native.out << native.err;
    auto linuxApp = lastApp();
    ASSERT_NE(linuxApp, windowsApp);
    EXPECT_EQ(sent, uploadedEntries(linuxApp, sandbox.root() / "from-linux"));
    EXPECT_EQ(sent, (std::vector<std::string>{"app.js", "index.html", "style.css"}));
    for (const auto& f : sent) {
        EXPECT_EQ(sandbox.read(sandbox.root() / "from-windows" / f), sandbox.read(site / f)) << f;
    }
}

TEST_F(Wine, NamesOutsideAsciiArePackedAsTheSameUtf8Bytes) {
    signIn();
    addApp("app-9", "names");
    sandbox.write(".vesk/project.json", "{\n  \"id\": \"app-9\",\n  \"name\": \"names\"\n}");
    const std::vector<std::string> names = {"café/naïve.txt", "日本語/ファイル.md", "ß-😀.txt",
                                            "plain.txt"};
    for (const auto& n : names) sandbox.write(n, "content of " + n + "\n");

    auto r = vesk({"deploy", "--yes"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    fs::path received = sandbox.root() / "received";
    auto entries = uploadedEntries("app-9", received);
    std::vector<std::string> expected = names;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entries, expected);
    for (const auto& n : names)
        EXPECT_EQ(sandbox.read(received / n), "content of " + n + "\n") << n;
}

TEST_F(Wine, UpdateSwapsTheRunningProgramAndTheNextStartRemovesTheOldOne) {
    fs::path ca = env("VESK_WINE_CA");
    ASSERT_FALSE(ca.empty()) << "run through scripts/test-windows";
    local::Options tls;
    tls.certFile = (ca / "localhost.pem").string();
    tls.keyFile = (ca / "localhost.key").string();
    local::Service releases{tls};
    local::installVersionRoutes(releases);
    ASSERT_GT(releases.start(), 0);

    fs::path bin = sandbox.root() / "bin";
    fs::create_directories(bin);
    fs::path program = bin / "vesk.exe";
    fs::copy_file(kExe, program);
    std::string original = sandbox.read(program);
    // Still the same program, told apart by trailing bytes that Windows ignores.
    std::string next = original + std::string("\0next release\0", 14);
    {
        std::lock_guard lock(releases.mutex());
        releases.state().releases["vesk-windows-amd64.exe"] = next;
    }
    std::string url =
        "https://localhost:" + std::to_string(releases.port()) + "/releases/vesk-windows-amd64.exe";
    {
        std::lock_guard lock(service.mutex());
        service.state().version = {{"latest",
                                    {{"version", "9.9.9"},
                                     {"notes", ""},
                                     {"asset", {{"url", url}, {"sha256", sha256(next)}}}}},
                                   {"current", {{"status", "outdated"}, {"message", ""}}},
                                   {"announcement", nullptr}};
    }
    signIn();
    auto r = vesk({"update"}, "", program);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, std::string("Downloading vesk 9.9.9…\n✓ vesk updated: ") + vesk::kVersion +
                         " → 9.9.9\n");
    EXPECT_EQ(sandbox.read(program), next);
    EXPECT_EQ(sandbox.read(bin / "vesk.exe.old"), original);

    auto again = vesk({"version"}, "", program);
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_FALSE(fs::exists(bin / "vesk.exe.old"));
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(bin)) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"vesk.exe"});
}

}  // namespace
}  // namespace vesk::testing
