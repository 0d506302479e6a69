#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <map>
#include <thread>

#include "digest.hpp"
#include "replies.hpp"
#include "service_fixture.hpp"
#include "test_cert.hpp"
#include "test_paths.hpp"

// The install script (scripts/install.sh, shipped as dist/install.sh) run by real shells against
// the local service: what it asks, what it installs, and what it refuses with nothing installed.
namespace vesk::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const std::string kRelease = "#!/bin/sh\necho 'vesk 9.9.9'\n";
const std::string kOld = "#!/bin/sh\necho 'vesk 0.1.0'\n";

// This machine's names, as the script should send them.
std::string machineArch() {
    utsname u{};
    uname(&u);
    std::string m = u.machine;
    return m == "aarch64" ? "arm64" : "amd64";
}

json record(const json& asset, const std::string& version = "9.9.9") {
    return {{"latest", {{"version", version}, {"notes", "Faster."}, {"asset", asset}}},
            {"current", {{"status", "dev"}, {"message", ""}}},
            {"announcement", nullptr}};
}

// A shell that runs the script: its program and the words before the script's path.
struct Shell {
    std::string name;
    std::string program;
    std::vector<std::string> before;
};

const std::vector<Shell>& shells() {
    static const std::vector<Shell> all{{"dash", "/bin/dash", {}},
                                        {"busybox", "/bin/busybox", {"sh"}},
                                        {"posh", "/usr/bin/posh", {}}};
    return all;
}

class InstallScript : public ServiceTest {
  protected:
    void SetUp() override {
        ServiceTest::SetUp();
        asset = "vesk-linux-" + machineArch();
        service.edit([&](local::State& state) { state.releases[asset] = kRelease; });
    }

    fs::path defaultDir() const { return sandbox.home() / ".local" / "bin"; }

    void serviceSays(const json& answer) {
        service.edit([&](local::State& state) { state.version = answer; });
    }

    json published(const std::string& digest, const std::string& path = "") const {
        return {{"url", service.root() + (path.empty() ? "/releases/" + asset : path)},
                {"sha256", digest}};
    }

    // The script under `shell`, with the sandbox's environment and the service as its API.
    Launch script(std::vector<std::string> args, const Shell& shell = shells()[0]) const {
        Launch l = launch({});
        l.program = shell.program;
        l.args = shell.before;
        l.args.push_back((fs::path(kSourceDir) / "scripts" / "install.sh").string());
        l.args.insert(l.args.end(), args.begin(), args.end());
        return l;
    }

    // Each file of `dir` (none when it is missing) with its content and permission bits.
    static std::map<std::string, std::pair<std::string, unsigned>> files(const fs::path& dir) {
        std::map<std::string, std::pair<std::string, unsigned>> found;
        if (!fs::exists(dir)) return found;
        for (const auto& entry : fs::directory_iterator(dir)) {
            struct stat st {};
            stat(entry.path().c_str(), &st);
            std::ifstream in(entry.path(), std::ios::binary);
            std::string bytes((std::istreambuf_iterator<char>(in)), {});
            found[entry.path().filename().string()] = {bytes, st.st_mode & 07777};
        }
        return found;
    }

    std::size_t downloads() const { return service.requests("GET", "/releases/" + asset).size(); }

    // A folder of links to the tools the script may use, less those left out: a computer without
    // them.
    std::string toolsWithout(const std::vector<std::string>& leftOut) const {
        fs::path tools = sandbox.root() / "tools";
        fs::create_directories(tools);
        for (std::string tool :
             {"awk", "sed", "tr", "grep", "mktemp", "mkdir", "mv", "chmod", "rm", "wc", "uname",
              "tail", "curl", "wget", "sha256sum", "shasum", "openssl"}) {
            if (std::find(leftOut.begin(), leftOut.end(), tool) != leftOut.end()) continue;
            for (const char* bin : {"/usr/bin/", "/bin/"}) {
                if (fs::exists(bin + tool)) {
                    fs::create_symlink(bin + tool, tools / tool);
                    break;
                }
            }
        }
        return tools.string();
    }

    std::string asset;
};

std::string downloading() {
    return "Downloading vesk 9.9.9 for linux/" + machineArch() + "\u2026\n";
}

std::string notOnPath(const fs::path& dir) {
    return "\n" + dir.string() + " is not on your PATH. Add it for new shells with:\n" +
           "    echo 'export PATH=\"" + dir.string() + ":$PATH\"' >>~/.profile\n" +
           "and for this one with: export PATH=\"" + dir.string() + ":$PATH\"\n";
}

TEST_F(InstallScript, InstallsTheVerifiedReleaseInEachShell) {
    serviceSays(record(published(sha256Hex(kRelease))));
    for (const Shell& shell : shells()) {
        SCOPED_TRACE(shell.name);
        if (!fs::exists(shell.program)) {
            ADD_FAILURE() << shell.program << " is missing: scripts/install-deps installs it";
            continue;
        }
        fs::remove_all(sandbox.home() / ".local");
        auto r = runPiped(script({}, shell));
        EXPECT_EQ(r.out, downloading() + "\u2713 vesk 9.9.9 installed: " +
                             (defaultDir() / "vesk").string() + "\n" + notOnPath(defaultDir()));
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        auto installed = files(defaultDir());
        ASSERT_EQ(installed.size(), 1u);
        EXPECT_EQ(installed["vesk"], std::make_pair(kRelease, 0755u));
        EXPECT_TRUE(fs::is_empty(sandbox.tmp())) << "left in TMPDIR";

        Launch run = launch({"--anything"});
        run.program = (defaultDir() / "vesk").string();
        EXPECT_EQ(runPiped(run).out, "vesk 9.9.9\n");
    }

    // The self-update's question, without a session.
    auto asked = service.requests("GET", "/cli/version");
    ASSERT_EQ(asked.size(), shells().size());
    EXPECT_EQ(asked[0].target, "/cli/version?arch=" + machineArch() + "&os=linux&version=");
    EXPECT_EQ(asked[0].header("Authorization"), "");
    EXPECT_EQ(asked[0].header("User-Agent"), "vesk-install (linux/" + machineArch() + ")");
}

TEST_F(InstallScript, FolderComesFromTheArgumentThenTheVariableThenHome) {
    serviceSays(record(published(upperCase(sha256Hex(kRelease)))));
    fs::path named = sandbox.root() / "named dir";
    fs::path variable = sandbox.root() / "from-variable";
    struct Case {
        std::vector<std::string> args;
        std::string installDir;  // VESK_INSTALL_DIR
        fs::path expected;
    } cases[] = {
        {{named.string()}, variable.string(), named},
        {{}, variable.string(), variable},
        {{}, "", defaultDir()},
        {{"relative/bin"}, "", sandbox.work() / "relative" / "bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.string());
        Launch l = script(c.args);
        if (!c.installDir.empty()) l.env["VESK_INSTALL_DIR"] = c.installDir;
        fs::create_directories(l.cwd);
        auto r = runPiped(l);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(files(c.expected)["vesk"], std::make_pair(kRelease, 0755u));
        EXPECT_NE(r.out.find("installed: " + (c.expected / "vesk").string() + "\n"),
                  std::string::npos)
            << r.out;
    }
    // A folder the script makes gets the user's usual permissions, not the private ones of its
    // temporary files.
    mode_t mask = umask(0);
    umask(mask);
    struct stat st {};
    stat(variable.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0777u & ~mask);
}

TEST_F(InstallScript, ReplacesAnOlderVeskAndSaysNothingOfPathWhenTheFolderIsOnIt) {
    serviceSays(json{{"data", record(published(sha256Hex(kRelease)))}});
    fs::create_directories(defaultDir());
    sandbox.write(defaultDir() / "vesk", kOld);
    Launch l = script({});
    l.env["PATH"] = defaultDir().string() + ":" + l.env["PATH"];
    auto r = runPiped(l);
    EXPECT_EQ(r.out, downloading() +
                         "\u2713 vesk 9.9.9 installed: " + (defaultDir() / "vesk").string() + "\n");
    EXPECT_EQ(r.status, 0) << r.err;
    auto installed = files(defaultDir());
    ASSERT_EQ(installed.size(), 1u);
    EXPECT_EQ(installed["vesk"], std::make_pair(kRelease, 0755u));
}

TEST_F(InstallScript, SaysHowToPutTheFolderOnPathInTheUsersShell) {
    serviceSays(record(published(sha256Hex(kRelease))));
    const std::string dir = defaultDir().string();
    const std::string now = "and for this one with: export PATH=\"" + dir + ":$PATH\"\n";
    auto add = [&](const std::string& file) {
        return "Add it for new shells with:\n    echo 'export PATH=\"" + dir + ":$PATH\"' >>" +
               file + "\n" + now;
    };
    struct Case {
        std::string shell;
        std::string advice;
    } cases[] = {
        {"/bin/bash", add("~/.bashrc")},
        {"/usr/bin/zsh", add("~/.zshrc")},
        {"/usr/bin/fish", "Add it with: fish_add_path \"" + dir + "\"\n"},
        {"/bin/ksh", add("~/.profile")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shell);
        Launch l = script({});
        l.env["SHELL"] = c.shell;
        auto r = runPiped(l);
        EXPECT_EQ(r.out, downloading() + "\u2713 vesk 9.9.9 installed: " + dir + "/vesk\n\n" + dir +
                             " is not on your PATH. " + c.advice);
        EXPECT_EQ(r.status, 0) << r.err;
    }
}

// Whatever goes wrong, the vesk already there stays as it was and nothing else is left behind.
TEST_F(InstallScript, RefusesWithOneLineAndInstallsNothing) {
    const std::string good = sha256Hex(kRelease);
    const std::string unsafe = "the download address is not https: refusing it";
    struct Case {
        std::string name;
        std::string answer;  // the version answer's body
        int status;          // and its status
        std::string error;
        std::size_t downloads;
    } cases[] = {
        {"a wrong digest", record(published(sha256Hex(kOld))).dump(), 200,
         "the download does not match its published SHA-256: nothing was installed", 1},
        {"an empty digest", record(published("")).dump(), 200,
         "unexpected answer from the API: the published SHA-256 is not 64 hexadecimal digits", 0},
        {"a digest that is no digest", record(published(good.substr(1) + "g")).dump(), 200,
         "unexpected answer from the API: the published SHA-256 is not 64 hexadecimal digits", 0},
        {"http elsewhere",
         record({{"url", "http://example.com/" + asset}, {"sha256", good}}).dump(), 200, unsafe, 0},
        {"http to a name that only starts like this computer's",
         record({{"url", "http://127.0.0.1.example.com/x"}, {"sha256", good}}).dump(), 200, unsafe,
         0},
        {"another scheme", record({{"url", "ftp://127.0.0.1/x"}, {"sha256", good}}).dump(), 200,
         unsafe, 0},
        {"an address that would run a command",
         record({{"url", service.root() + "/releases/`touch x`"}, {"sha256", good}}).dump(), 200,
         "unexpected answer from the API: the download address is empty or holds characters no "
         "address has",
         0},
        {"an address with a line break",
         record({{"url", service.root() + "/releases/\nsha256 " + good}, {"sha256", good}}).dump(),
         200,
         "unexpected answer from the API: the download address is empty or holds characters no "
         "address has",
         0},
        {"a missing file", record(published(good, "/releases/vesk-none")).dump(), 200,
         "could not download vesk: HTTP 404", 0},
        {"no release", R"({"latest":null,"current":{"status":"ok"}})", 200,
         "no vesk release is published yet", 0},
        {"no file for this system", record(nullptr).dump(), 200,
         "vesk 9.9.9 has no download for linux/" + machineArch() + " yet", 0},
        {"an answer cut short", record(published(good)).dump().substr(0, 60), 200,
         "unexpected answer from the API: the answer ends too soon", 0},
        {"more after the answer", record(published(good)).dump() + R"({"latest":{}})", 200,
         "unexpected answer from the API: more after the JSON object", 0},
        {"an asset of the wrong kind", R"({"latest":{"version":"1","asset":"x"}})", 200,
         "unexpected answer from the API: the asset is not an object", 0},
        {"the service refuses", R"({"error":{"code":"down","message":"back at noon"}})", 503,
         "the service refused the version request (HTTP 503): back at noon", 0},
        {"the service refuses in plain text", "Bad Gateway", 502,
         "the service refused the version request (HTTP 502)", 0},
    };
    fs::create_directories(defaultDir());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sandbox.write(defaultDir() / "vesk", kOld);
        std::size_t before = downloads();
        service.script("GET", "/cli/version", answer(c.status, c.answer));
        auto r = runPiped(script({}));
        EXPECT_EQ(r.err, "vesk install: " + c.error + "\n");
        EXPECT_EQ(r.status, 1);
        auto left = files(defaultDir());
        ASSERT_EQ(left.size(), 1u) << left.rbegin()->first;
        EXPECT_EQ(left["vesk"].first, kOld);
        EXPECT_TRUE(fs::is_empty(sandbox.tmp())) << "left in TMPDIR";
        EXPECT_FALSE(fs::exists(sandbox.work() / "x"));
        EXPECT_EQ(downloads() - before, c.downloads);
    }
}

TEST_F(InstallScript, TakesTheAddressOfTheApiAsVeskDoes) {
    struct Case {
        std::string api;
        std::string error;  // empty: taken, so the closed port answers nothing
    } cases[] = {
        {"http://127.0.0.1:1/api/v1", ""},
        {"http://127.9.8.7:1/api/v1///", ""},
        {"http://localhost:1/api/v1", ""},
        {"http://[::1]:1/api/v1", ""},
        {"http://[0:0::0:1]:1/api/v1", ""},
        {"http://[::ffff:127.0.0.1]:1/api/v1", ""},
        {"https://127.0.0.1:1/api/v1", ""},
        {"HTTPS://127.0.0.1:1/api/v1", ""},
        {"http://LOCALHOST:1/api/v1",
         "\"http://LOCALHOST:1/api/v1\": the API address must start with https:// (or http:// on "
         "this computer)"},
        {"http://[::2]:1/api/v1",
         "\"http://[::2]:1/api/v1\": the API address must start with https:// (or http:// on this "
         "computer)"},
        {"http://128.0.0.1/api/v1",
         "\"http://128.0.0.1/api/v1\": the API address must start with https:// (or http:// on "
         "this computer)"},
        {"api.example.com", "\"api.example.com\" is not an API address (https://…)"},
        {"https://api.example.com/a b",
         "\"https://api.example.com/a b\" is not an API address (https://…)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.api);
        Launch l = script({});
        l.env["VESK_API_URL"] = c.api;
        auto r = runPiped(l);
        EXPECT_EQ(r.status, 1);
        if (c.error.empty()) {
            std::string trimmed = c.api.substr(0, c.api.find_last_not_of('/') + 1);
            EXPECT_TRUE(r.err.starts_with("vesk install: could not reach " + trimmed + ": "))
                << r.err;
        } else {
            EXPECT_EQ(r.err, "vesk install: " + c.error + "\n");
        }
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_FALSE(fs::exists(defaultDir()));
        EXPECT_TRUE(fs::is_empty(sandbox.tmp())) << "left in TMPDIR";
    }
    EXPECT_TRUE(service.requests().empty());
}

// A release host over https, trusted through SSL_CERT_FILE, whose address redirects: to https it
// is followed, to http elsewhere it is refused, with curl and with wget.
TEST_F(InstallScript, FollowsRedirectsToHttpsOnly) {
    local::Service secure{
        local::Options{.certFile = testCert().cert.string(), .keyFile = testCert().key.string()}};
    local::installVersionRoutes(secure);
    ASSERT_GT(secure.start(), 0);
    secure.edit([&](local::State& state) { state.releases[asset] = kRelease; });
    serviceSays(record({{"url", secure.api() + "/hop"}, {"sha256", sha256Hex(kRelease)}}));
    struct Case {
        std::string to;
        std::string error;
    } cases[] = {
        {secure.root() + "/releases/" + asset, ""},
        {"http://0.0.0.0:1/" + asset, "the download redirected somewhere unsafe"},
    };
    for (const std::string leftOut : {"wget", "curl"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE("without " + leftOut + ", to " + c.to);
            fs::remove_all(sandbox.home() / ".local");
            fs::remove_all(sandbox.root() / "tools");
            local::Reply hop = answer(302, "");
            hop.headers = {{"Location", c.to}};
            secure.script("GET", "/hop", hop);
            Launch l = script({});
            l.env["PATH"] = toolsWithout({leftOut});
            l.env["SSL_CERT_FILE"] = testCert().cert.string();
            auto r = runPiped(l);
            if (c.error.empty()) {
                EXPECT_EQ(r.status, 0) << r.err;
                EXPECT_EQ(files(defaultDir())["vesk"], std::make_pair(kRelease, 0755u));
            } else {
                EXPECT_EQ(r.err, "vesk install: " + c.error + "\n");
                EXPECT_EQ(r.status, 1);
                EXPECT_TRUE(files(defaultDir()).empty());
            }
            EXPECT_TRUE(fs::is_empty(sandbox.tmp())) << "left in TMPDIR";
        }
    }
    EXPECT_TRUE(secure.scriptsUsed());
}

// Computers without curl, or without sha256sum: the other tools serve.
TEST_F(InstallScript, UsesTheToolsThereAre) {
    serviceSays(record(published(sha256Hex(kRelease))));
    struct Case {
        std::vector<std::string> leftOut;
        std::string error;
    } cases[] = {
        {{"curl"}, ""},
        {{"sha256sum"}, ""},
        {{"sha256sum", "shasum"}, ""},
        {{"curl", "wget"},
         "neither curl nor GNU wget is installed: install one of them and run "
         "this again"},
        {{"sha256sum", "shasum", "openssl"},
         "nothing here can check a SHA-256 digest: install coreutils (sha256sum) or openssl"},
    };
    for (const Case& c : cases) {
        std::string name;
        for (const auto& tool : c.leftOut) name += " " + tool;
        SCOPED_TRACE("without" + name);
        fs::remove_all(sandbox.home() / ".local");
        fs::remove_all(sandbox.root() / "tools");
        Launch l = script({});
        l.env["PATH"] = toolsWithout(c.leftOut);
        auto r = runPiped(l);
        if (c.error.empty()) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(files(defaultDir())["vesk"], std::make_pair(kRelease, 0755u));
        } else {
            EXPECT_EQ(r.err, "vesk install: " + c.error + "\n");
            EXPECT_EQ(r.status, 1);
            EXPECT_FALSE(fs::exists(defaultDir()));
        }
        EXPECT_TRUE(fs::is_empty(sandbox.tmp())) << "left in TMPDIR";
    }
}

// Ctrl-C during the download takes the part already written away.
TEST_F(InstallScript, InterruptedDownloadLeavesNothing) {
    serviceSays(record(published(sha256Hex(kRelease), "/trickle/10000000")));
    Launch l = script({});
    l.jobControl = true;
    TerminalRun run(l);
    // Once the service has the request, the download is under way and its file exists.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (service.requests("GET", "/trickle/10000000").empty() &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(files(defaultDir()).size(), 1u);
    run.signalForeground(SIGINT);
    auto r = run.finish();
    EXPECT_EQ(r.status, 130) << r.err;
    EXPECT_TRUE(fs::is_empty(defaultDir()));
    EXPECT_TRUE(fs::is_empty(sandbox.tmp())) << "left in TMPDIR";
}

}  // namespace
}  // namespace vesk::testing
