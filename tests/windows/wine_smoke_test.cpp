#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "archive_reader.hpp"
#include "base/version.hpp"
#include "digest.hpp"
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

// The path wine shows for a Linux path: the root is drive Z:.
std::string dosPath(const fs::path& path) {
    std::string text = "Z:" + path.string();
    std::replace(text.begin(), text.end(), '/', '\\');
    return text;
}

// The names in a folder that vesk made (wine keeps folders of its own in TEMP).
std::vector<std::string> ours(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) {
        std::string name = e.path().filename().string();
        if (name.starts_with("vesk")) names.push_back(name);
    }
    return names;
}

// Each entry of a gzip-compressed tar as GNU tar lists it: name and permission bits.
std::map<std::string, std::string> modes(const std::string& archiveBytes, const Env& env,
                                         const fs::path& scratch) {
    fs::path archive = scratch / "modes.tar.gz";
    std::ofstream(archive, std::ios::binary) << archiveBytes;
    Launch list;
    list.program = "/usr/bin/tar";
    list.args = {"-tvzf", archive.string()};
    list.env = env;
    auto r = runPiped(list);
    EXPECT_EQ(r.status, 0) << r.err;
    static const std::regex line(R"(^(\S+) \S+ +\d+ \S+ \S+ (.*)$)");
    std::map<std::string, std::string> out;
    std::istringstream lines(r.out);
    for (std::string l; std::getline(lines, l);) {
        std::smatch m;
        if (std::regex_match(l, m, line)) out[m[2]] = m[1];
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
        std::error_code ec;
        if (fs::is_symlink(josePrefixLink(), ec)) fs::remove(josePrefixLink(), ec);
    }

    // A Windows user whose name, and so every folder of theirs, holds letters outside ASCII and a
    // space: C:\users\José Müller, a folder of the sandbox, with AppData and TEMP ("Temp dir ü")
    // below it. Wine sets AppData and TEMP itself whatever the Linux environment says, so vesk.exe
    // is started from a console (cmd) that sets them, as a user's own settings would.
    static constexpr const char* kJose = "José Müller";
    fs::path josePrefixLink() const {
        return fs::path(env("WINEPREFIX")) / "drive_c/users" / kJose;
    }
    fs::path jose() const { return sandbox.root() / kJose; }
    fs::path joseAppData() const { return jose() / "AppData/Roaming"; }
    fs::path joseTemp() const { return jose() / "AppData/Local/Temp dir ü"; }
    void makeJose() {
        fs::create_directories(joseAppData());
        fs::create_directories(joseTemp());
        fs::create_directories(josePrefixLink().parent_path());
        std::error_code ec;
        fs::remove(josePrefixLink(), ec);
        fs::create_directory_symlink(jose(), josePrefixLink());
    }
    // The command line of cmd that runs `program` with the user's settings.
    std::string asJose(const fs::path& program, const std::vector<std::string>& args) const {
        const std::string home = std::string("C:\\users\\") + kJose;
        std::string line = "set USERPROFILE=" + home + "&& set AppData=" + home +
                           "\\AppData\\Roaming&& set LOCALAPPDATA=" + home +
                           "\\AppData\\Local&& set TEMP=" + home +
                           "\\AppData\\Local\\Temp dir ü&& set TMP=" + home +
                           "\\AppData\\Local\\Temp dir ü&& " + dosPath(program);
        for (const auto& a : args) {
            EXPECT_EQ(a.find_first_of(" \"&|<>^%"), std::string::npos) << a;
            line += " " + a;
        }
        return line;
    }
    // vesk.exe run by José in `cwd`.
    Outcome veskAsJose(std::vector<std::string> args, const fs::path& cwd) const {
        Launch l = wineLaunch({"cmd", "/c", asJose(kExe, args)}, cwd);
        Outcome r = runPiped(l);
        r.out = plain(r.out);
        r.err = plain(r.err);
        return r;
    }

    Launch wineLaunch(std::vector<std::string> args, const fs::path& cwd = {}) const {
        Launch l = sandbox.launch({}, service.api());
        l.program = "/usr/bin/wine";
        l.args = std::move(args);
        l.env["WINEPREFIX"] = env("WINEPREFIX");
        l.env["WINEDEBUG"] = "-all";
        l.env["WINEDLLOVERRIDES"] = "winemenubuilder.exe,winebrowser.exe=d";
        l.env.erase("DISPLAY");
        if (!cwd.empty()) l.cwd = cwd;
        l.timeout = std::chrono::seconds(120);
        return l;
    }

    // vesk.exe (or `program`) under wine in the work folder, standard input a pipe.
    Outcome vesk(std::vector<std::string> args, std::string input = "", fs::path program = kExe,
                 fs::path cwd = {}) const {
        args.insert(args.begin(), program.string());
        Launch l = wineLaunch(std::move(args), cwd);
        l.input = std::move(input);
        Outcome r = runPiped(l);
        r.out = plain(r.out);
        r.err = plain(r.err);
        return r;
    }

    // The same command run by the Linux build, for comparison.
    Outcome linux(std::vector<std::string> args, const fs::path& cwd = {}) const {
        Launch l = sandbox.launch(std::move(args), service.api());
        if (!cwd.empty()) l.cwd = cwd;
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

    // The entries of the last archive uploaded to the project, as GNU tar reads them, sorted.
    std::vector<std::string> uploadedEntries(const std::string& app, const fs::path& into = {}) {
        auto uploads = service.requests("POST", "/apps/" + app + "/source");
        EXPECT_FALSE(uploads.empty());
        if (uploads.empty()) return {};
        auto names = testing::tarEntries(uploads.back().body, sandbox.root(), into);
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

    // The program's own folder holds a space and letters outside ASCII.
    fs::path bin = sandbox.root() / "Programme für José";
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
                                     {"asset", {{"url", url}, {"sha256", sha256Hex(next)}}}}},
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

TEST_F(Wine, TheManifestDeclaresLongPaths) {
    std::string exe = sandbox.read(kExe);
    EXPECT_NE(exe.find("<longPathAware"), std::string::npos);
    EXPECT_NE(exe.find("level=\"asInvoker\""), std::string::npos);
}

// José signs in and deploys a project of his Documents folder, "Café été", to Live: every path on
// the way (AppData, TEMP, the project, the exe's own work) holds letters outside ASCII and spaces.
// The folder's .gitignore was saved by a Windows editor (byte-order mark, CRLF) and names folders
// and files in another letter case than the disk; the scripts in it arrive executable.
TEST_F(Wine, AUserFolderOutsideAsciiSignsInAndDeploysToLive) {
    makeJose();
    fs::path project = jose() / "Documents" / "Café été";
    sandbox.write(project / "index.html", "<h1>Café</h1>\n");
    sandbox.write(project / ".gitignore", "\xEF\xBB\xBFSecrets/\r\n*.PEM\r\n");
    sandbox.write(project / "secrets/token.txt", "s3cret\n");
    sandbox.write(project / "keys/server.pem", "-----BEGIN-----\n");
    sandbox.write(project / "gradlew", "#!/bin/sh\nexec java -jar gradle.jar \"$@\"\n");
    sandbox.write(project / "scripts/start.sh", "#!/usr/bin/env bash\nnode server.js\n");
    sandbox.write(project / "notes.txt", "# not a script\n");
    sandbox.write(project / "Node_Modules/lib.js", "module.exports = 1;\n");
    sandbox.write(project / "DEBUG.LOG", "noise\n");
    // Past the 260 characters of a Windows path.
    std::string deep = "deep";
    for (int i = 0; i < 8; ++i) deep += "/a-folder-with-a-rather-long-name-" + std::to_string(i);
    deep += "/leaf.txt";
    sandbox.write(project / deep, "deep\n");
    ASSERT_GT(dosPath(project / deep).size(), 300u);

    auto login = veskAsJose({"login"}, project);
    ASSERT_EQ(login.status, 0) << login.out << login.err;
    EXPECT_TRUE(fs::exists(joseAppData() / "vesk" / "config.json"));

    auto dry = veskAsJose({"deploy", "--dry-run"}, project);
    ASSERT_EQ(dry.status, 0) << dry.out << dry.err;
    EXPECT_NE(dry.out.find("Left out (the platform installs and builds them, or they are private): "
                           "DEBUG.LOG, Node_Modules/, secrets/, server.pem\n"),
              std::string::npos)
        << dry.out;
    EXPECT_NE(
        dry.out.find("Packed as executable (they begin with #!): gradlew, scripts/start.sh\n"),
        std::string::npos)
        << dry.out;

    // What the Linux program names a folder of that name (the name is given back afterwards).
    fs::path linuxProject = sandbox.root() / "linux" / "Café été";
    sandbox.write(linuxProject / "index.html", "<h1>Café</h1>\n");
    signIn();
    auto native = linux({"deploy", "--yes"}, linuxProject);
    ASSERT_EQ(native.status, 0) << native.out << native.err;
    std::string linuxName;
    {
        std::lock_guard lock(service.mutex());
        linuxName = service.state().apps.back().name;
        service.state().apps.pop_back();
    }

    auto r = veskAsJose({"deploy", "--yes"}, project);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("\n✓ Live: https://"), std::string::npos) << r.out;
    EXPECT_EQ(ours(joseTemp()), std::vector<std::string>{});

    auto app = lastApp();
    auto uploads = service.requests("POST", "/apps/" + app + "/source");
    ASSERT_EQ(uploads.size(), 1u);
    auto got = modes(uploads.back().body, sandbox.env(), sandbox.root());
    std::map<std::string, std::string> want = {
        {".gitignore", "-rw-r--r--"}, {deep, "-rw-r--r--"},
        {"gradlew", "-rwxr-xr-x"},    {"index.html", "-rw-r--r--"},
        {"notes.txt", "-rw-r--r--"},  {"scripts/start.sh", "-rwxr-xr-x"},
    };
    EXPECT_EQ(got, want);

    // The project is named after the folder as the Linux program names it.
    std::string windowsName;
    {
        std::lock_guard lock(service.mutex());
        windowsName = service.state().app(app)->name;
    }
    EXPECT_EQ(windowsName, linuxName);
    auto status = veskAsJose({"status"}, project);
    EXPECT_EQ(status.status, 0) << status.err;
    EXPECT_NE(status.out.find(windowsName), std::string::npos) << status.out;
}

// The process is killed while the archive is on its way: the system removes it, as it would after
// a Ctrl-C, a closed console or a crash.
TEST_F(Wine, AProcessKilledDuringTheUploadLeavesNothingInTemp) {
    makeJose();
    signIn();
    fs::copy_file(sandbox.session(), [&] {
        fs::create_directories(joseAppData() / "vesk");
        return joseAppData() / "vesk" / "config.json";
    }());
    addApp("app-k", "killed");
    fs::path project = jose() / "Documents" / "Projet été";
    sandbox.write(project / ".vesk/project.json",
                  "{\n  \"id\": \"app-k\",\n  \"name\": \"killed\"\n}");
    for (int i = 0; i < 20; ++i)
        sandbox.write(project / ("page-" + std::to_string(i) + ".html"), std::string(50000, 'x'));
    // The service holds its answer back: the run waits with the archive open.
    service.script("POST", "/apps/app-k/source", {200, "{}", std::chrono::seconds(20)});
    // A copy of the program of this test's own, so that its process is told from any other.
    fs::path exe = sandbox.root() / "bin-kill" / "vesk.exe";
    fs::create_directories(exe.parent_path());
    fs::copy_file(kExe, exe);

    Launch l = wineLaunch({"cmd", "/c", asJose(exe, {"deploy", "--yes"})}, project);
    std::vector<std::string> argv = {l.program};
    argv.insert(argv.end(), l.args.begin(), l.args.end());
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    std::vector<std::string> envText;
    for (const auto& [k, v] : l.env) envText.push_back(k + "=" + v);
    std::vector<char*> cenv;
    for (auto& e : envText) cenv.push_back(e.data());
    cenv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd : {0, 1, 2}) posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_RDWR, 0);
    posix_spawn_file_actions_addchdir_np(&actions, project.c_str());
    pid_t shell = -1;
    ASSERT_EQ(posix_spawn(&shell, l.program.c_str(), &actions, nullptr, cargv.data(), cenv.data()),
              0);
    posix_spawn_file_actions_destroy(&actions);

    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (service.requests("POST", "/apps/app-k/source").empty() &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_FALSE(service.requests("POST", "/apps/app-k/source").empty()) << "no upload arrived";
    // The archive is there while the upload waits for its answer...
    std::vector<std::string> during = ours(joseTemp());
    ASSERT_EQ(during.size(), 1u);
    EXPECT_TRUE(during[0].starts_with("vesk-upload-")) << during[0];

    // ...and the program's process (wine names it after the Windows program) is killed.
    pid_t program = -1;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::string cmdline = sandbox.read(entry.path() / "cmdline");
        if (cmdline.find(dosPath(exe)) != std::string::npos &&
            !cmdline.starts_with("/usr/bin/wine") && cmdline.find("cmd") == std::string::npos) {
            program = std::stoi(entry.path().filename().string());
        }
    }
    ASSERT_GT(program, 0) << "vesk.exe's process not found";
    ASSERT_EQ(kill(program, SIGKILL), 0);
    int status = 0;
    waitpid(shell, &status, 0);

    // The wine server closes what the process held, and the system removes the archive then.
    deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!ours(joseTemp()).empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(ours(joseTemp()), std::vector<std::string>{});
}

// A program in a folder the user may not write to says what to do in Windows terms.
TEST_F(Wine, UpdateInAReadOnlyFolderAsksForAnAdministratorConsole) {
    fs::path ca = env("VESK_WINE_CA");
    ASSERT_FALSE(ca.empty()) << "run through scripts/test-windows";
    local::Options tls;
    tls.certFile = (ca / "localhost.pem").string();
    tls.keyFile = (ca / "localhost.key").string();
    local::Service releases{tls};
    local::installVersionRoutes(releases);
    ASSERT_GT(releases.start(), 0);
    std::string next = sandbox.read(kExe) + std::string("\0next\0", 6);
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
                                     {"asset", {{"url", url}, {"sha256", sha256Hex(next)}}}}},
                                   {"current", {{"status", "outdated"}, {"message", ""}}},
                                   {"announcement", nullptr}};
    }
    fs::path bin = sandbox.root() / "Program Files" / "vesk";
    fs::create_directories(bin);
    fs::copy_file(kExe, bin / "vesk.exe");
    fs::permissions(bin, static_cast<fs::perms>(0555), fs::perm_options::replace);
    Launch l = wineLaunch({(bin / "vesk.exe").string(), "update"});
    if (geteuid() == 0) {
        // Root may write anywhere: the program runs without that power, as a user's would.
        l.args.insert(l.args.begin(),
                      {"--bounding-set", "-dac_override,-dac_read_search,-fowner", l.program});
        l.program = "/usr/bin/setpriv";
    }
    Outcome r = runPiped(l);
    r.out = plain(r.out);
    r.err = plain(r.err);
    fs::permissions(bin, fs::perms::owner_all, fs::perm_options::replace);
    EXPECT_EQ(r.status, 1) << "was the folder writable? " << r.out;
    EXPECT_EQ(r.out, "Downloading vesk 9.9.9…\n");
    EXPECT_EQ(r.err, "vesk: vesk cannot write to " + dosPath(bin) +
                         ": run it from a console opened as administrator\n");
}

}  // namespace
}  // namespace vesk::testing
