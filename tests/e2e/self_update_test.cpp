/*
 * Runs `vesk update` on a copy of the built program in the sandbox's bin/ folder, so that a real
 * swap can take place. Two local servers share the work: `service` answers /cli/version with
 * whatever serviceSays set, and `releases` hands out the files over HTTPS. A test sets the answer,
 * runs the copy, then compares its output and a snapshot of bin/ taken by folder(). Keeping the
 * servers apart lets the tests tell from the recorded requests where a download was fetched and
 * which headers went along.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <csignal>
#include <cstring>
#include <fstream>
#include <map>
#include <thread>

#include "base/held_file.hpp"
#include "base/platform.hpp"
#include "digest.hpp"
#include "service_fixture.hpp"
#include "test_cert.hpp"
#include "test_paths.hpp"

namespace vesk::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// A shell script stands for the new version: once installed it can be started, and its output
// shows that the swap took effect and the file is executable.
const std::string kRelease = "#!/bin/sh\necho 'vesk 9.9.9'\n";
// Put together from the running system's names, so the asset fits whichever machine runs the
// tests.
const std::string kAsset = "vesk-" + std::string(osName()) + "-" + std::string(archName());
// Printed before the address is even checked, so refused downloads show this line as well.
const std::string kDownloading = "Downloading vesk 9.9.9\u2026\n";

// A null `asset` describes a version with no download for this system. The status "dev" makes
// `vesk update` say that it is installing over a build from source.
json release(const std::string& version, const json& asset, const std::string& notes = "",
             const std::string& status = "outdated") {
    return {{"latest", {{"version", version}, {"notes", notes}, {"asset", asset}}},
            {"current", {{"status", status}, {"message", ""}}},
            {"announcement", nullptr}};
}

class SelfUpdate : public ServiceTest {
  protected:
    // The base class goes first, since bin/ lies inside its sandbox. Updating a copy keeps
    // kVeskBinary itself unchanged for the other tests.
    void SetUp() override {
        ServiceTest::SetUp();
        local::installVersionRoutes(releases);
        ASSERT_GT(releases.start(), 0);
        std::filesystem::create_directories(bin());
        std::filesystem::copy_file(kVeskBinary, program());
        // Set explicitly because folder() compares permission bits, and the build may have given
        // the binary others.
        std::filesystem::permissions(program(), static_cast<std::filesystem::perms>(0755));
        // Kept in memory, since an update moves these bytes to vesk.old.
        original = sandbox.read(program());
        publish(kAsset, kRelease);
    }

    void TearDown() override {
        ServiceTest::TearDown();
        // A reply left over means that the command never made the request the test was about.
        EXPECT_TRUE(releases.scriptsUsed()) << "a scripted release reply was never used";
    }

    std::filesystem::path bin() const { return sandbox.root() / "bin"; }
    std::filesystem::path program() const { return bin() / "vesk"; }
    std::string url(const std::string& path) const { return releases.root() + path; }

    // The digest is announced separately, through asset(), so a test can make the two disagree.
    void publish(const std::string& name, const std::string& bytes) {
        releases.edit([&](local::State& state) { state.releases[name] = bytes; });
    }

    // Replaces the whole version answer, so a loop can call it once per case and the latest call
    // counts.
    void serviceSays(const json& v) {
        service.edit([&](local::State& state) { state.version = v; });
    }

    // The digest is passed on as given, which lets tests announce wrong, empty or overlong ones.
    json asset(const std::string& path, const std::string& digest) const {
        return {{"url", url(path)}, {"sha256", digest}};
    }

    // The copy in bin/, trusting the release host's certificate.
    Launch copy(std::vector<std::string> args) const {
        Launch l = launch(std::move(args));
        l.program = program().string();
        l.env["SSL_CERT_FILE"] = testCert().cert.string();
        return l;
    }

    // What bin/ holds: each file's SHA-256 and permission bits, by name.
    std::map<std::string, std::pair<std::string, unsigned>> folder() const {
        // Sorted by name, so two snapshots compare equal whatever order the directory is read in.
        std::map<std::string, std::pair<std::string, unsigned>> files;
        for (const auto& entry : std::filesystem::directory_iterator(bin())) {
            struct stat st {};
            stat(entry.path().c_str(), &st);
            // The mask drops the file type and keeps the permission bits, so a plain executable
            // compares equal to 0755.
            files[entry.path().filename().string()] = {sha256Hex(sandbox.read(entry.path())),
                                                       st.st_mode & 07777};
        }
        return files;
    }

    // Redirect addresses such as /moved and /hops/ are not counted, only requests for a release
    // file.
    std::size_t fetched() const {
        std::size_t n = 0;
        for (const auto& r : releases.requests()) n += r.target.starts_with("/releases/") ? 1 : 0;
        return n;
    }

    // The certificate and key make this host speak HTTPS, which the update insists on for its
    // downloads.
    local::Service releases{
        local::Options{false, testCert().cert.string(), testCert().key.string()}};
    std::string original;
};

TEST_F(SelfUpdate, ReplacesTheProgramWhichThenRunsTheNewVersion) {
    // Without a session, the missing Authorization headers checked below would prove nothing.
    signIn();
    // The digest in capitals must still match. In the notes the escape byte is dropped and the
    // rest kept, so "\x1b[0m" comes out as the plain text "[0m".
    serviceSays(release("9.9.9", asset("/releases/" + kAsset, upperCase(sha256Hex(kRelease))),
                        "Faster builds.\x1b[0m\nSmaller uploads."));
    auto r = runPiped(copy({"update"}));
    EXPECT_EQ(
        r.out,
        kDownloading +
            "\u2713 vesk updated: 0.3.0 \u2192 9.9.9\n\nFaster builds.[0m\nSmaller uploads.\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);

    auto files = folder();
    // Exactly the new program and the previous one: the download leaves no file of its own.
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files["vesk"], std::make_pair(sha256Hex(kRelease), 0755u));
    EXPECT_EQ(files["vesk.old"].first, sha256Hex(original));

    auto asked = service.requests("GET", "/cli/version");
    ASSERT_EQ(asked.size(), 1u);
    // Neither the version request nor the download carries the session's token.
    EXPECT_EQ(asked[0].header("Authorization"), "");
    auto got = releases.requests("GET", "/releases/" + kAsset);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].header("Authorization"), "");
    EXPECT_EQ(got[0].header("User-Agent"), asked[0].header("User-Agent"));
    EXPECT_TRUE(got[0].header("User-Agent").starts_with("vesk/0.3.0 ("));
    EXPECT_EQ(got[0].header("Accept"), "");

    r = runPiped(copy({"version"}));
    EXPECT_EQ(r.out, "vesk 9.9.9\n");
    EXPECT_EQ(r.status, 0);
}

// The local service as the release host of a folder like the one `make dist` writes: the version
// answer names this system's file with the digest that SHA256SUMS gives for it.
TEST_F(SelfUpdate, UpdatesFromAFolderOfReleaseFiles) {
    auto dist = sandbox.root() / "dist";
    std::filesystem::create_directories(dist);
    // Shares the folder and SHA256SUMS with this system's file; the bytes installed show that the
    // right one was picked.
    const std::string windows = "MZ: the file of another system";
    std::ofstream(dist / kAsset, std::ios::binary) << kRelease;
    std::ofstream(dist / "vesk-windows-amd64.exe", std::ios::binary) << windows;
    // One line per file: the digest, two spaces, the name.
    std::ofstream(dist / "SHA256SUMS") << sha256Hex(kRelease) << "  " << kAsset << "\n"
                                       << sha256Hex(windows) << "  vesk-windows-amd64.exe\n";
    local::Options options{false, testCert().cert.string(), testCert().key.string()};
    options.releasesDir = dist.string();
    options.releaseVersion = "9.9.9";
    // This host plays both parts, the version answer and the download, so the command's API
    // address is pointed at it below.
    local::Service host(options);
    local::installVersionRoutes(host);
    ASSERT_GT(host.start(), 0);

    Launch l = copy({"update"});
    l.env["VESK_API_URL"] = host.api();
    auto r = runPiped(l);
    EXPECT_EQ(r.out, kDownloading + "\u2713 vesk updated: 0.3.0 \u2192 9.9.9\n\nServed from " +
                         dist.string() + ".\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(sandbox.read(program()), kRelease);
    EXPECT_EQ(sandbox.read(bin() / "vesk.old"), original);
    auto got = host.requests("GET", "/releases/" + kAsset);
    EXPECT_EQ(got.size(), 1u);
}

TEST_F(SelfUpdate, PreviousProgramStaysUntilTheNextStart) {
    // The "new" version is the real program again, since the shell script could not do the tidying
    // at start that this test is about. That is why the version printed later is still 0.3.0.
    publish("vesk-next", original);
    serviceSays(release("0.4.0", asset("/releases/vesk-next", sha256Hex(original)), "", "dev"));
    auto r = runPiped(copy({"update"}));
    EXPECT_EQ(r.out,
              "This vesk is a build from source (0.3.0); installing vesk 0.4.0 over it.\n"
              "Downloading vesk 0.4.0\u2026\n\u2713 vesk updated: 0.3.0 \u2192 0.4.0\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(std::filesystem::exists(bin() / "vesk.old"));

    // The first start removes vesk.old; the second shows that a start with nothing to tidy changes
    // nothing.
    for (int start = 0; start < 2; ++start) {
        r = runPiped(copy({"version"}));
        EXPECT_EQ(r.out, "vesk 0.3.0\n");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        auto files = folder();
        ASSERT_EQ(files.size(), 1u) << "start " << start;
        EXPECT_EQ(files["vesk"], std::make_pair(sha256Hex(original), 0755u));
    }
}

TEST_F(SelfUpdate, FollowsUpToFiveRedirectsTrustingACertificateFolder) {
    // One redirect to an address whose scheme is in capitals, then four more.
    releases.script("GET", "/moved",
                    {301,
                     "",
                     0ms,
                     "text/plain",
                     {{"Location", "HTTPS://127.0.0.1:" + std::to_string(releases.port()) +
                                       "/hops/4/" + kAsset}}});
    // The published release is older than the running program: only equality would stop it.
    serviceSays(release("0.2.0", asset("/moved", sha256Hex(kRelease))));
    Launch l = copy({"update"});
    // With the certificate file gone from the environment, the folder is what makes the host
    // trusted.
    l.env.erase("SSL_CERT_FILE");
    l.env["SSL_CERT_DIR"] = testCert().dir.string();
    auto r = runPiped(l);
    EXPECT_EQ(r.out, "Downloading vesk 0.2.0\u2026\n\u2713 vesk updated: 0.3.0 \u2192 0.2.0\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(sandbox.read(program()), kRelease);
    // /moved, four hops and the file itself: five redirects make six requests.
    EXPECT_EQ(releases.requests().size(), 6u);
}

TEST_F(SelfUpdate, RefusedDownloadsLeaveTheFolderAsItWas) {
    const std::string http = "http://127.0.0.1:" + std::to_string(service.port());
    // Leads from HTTPS to the plain http port of `service`, where a followed redirect would be
    // recorded and fail the last check.
    releases.always("GET", "/moved",
                    {302, "", 0ms, "text/plain", {{"Location", http + "/releases/" + kAsset}}});
    // `trusted` defaults to true so that ordinary rows can omit it; false runs the copy without
    // the test certificate.
    struct Case {
        json asset;
        std::string err;
        bool trusted = true;
    };
    const std::string good = sha256Hex(kRelease);
    const std::string mismatch =
        "vesk: the download does not match its published SHA-256: nothing was installed\n";
    // Too many redirects give this message too: /hops/6 is one more than the five that are
    // followed.
    const std::string unsafe =
        "vesk: could not download vesk: the download redirected somewhere unsafe\n";
    // The third row is the right digest with two characters added, 66 in place of 64, which a
    // comparison of the first 64 alone would accept.
    const Case cases[] = {
        {asset("/releases/" + kAsset, sha256Hex("something else")), mismatch},
        {asset("/releases/" + kAsset, ""), mismatch},
        {asset("/releases/" + kAsset, good + "00"), mismatch},
        {{{"url", http + "/releases/" + kAsset}, {"sha256", good}},
         "vesk: the download address is not https: refusing it\n"},
        {{{"url", "ftp://127.0.0.1/vesk"}, {"sha256", good}},
         "vesk: the download address is not https: refusing it\n"},
        {{{"url", "not an address"}, {"sha256", good}},
         "vesk: the download address is not https: refusing it\n"},
        {asset("/moved", good), unsafe},
        {asset("/hops/6/" + kAsset, good), unsafe},
        {asset("/releases/missing", good), "vesk: could not download vesk: HTTP 404\n"},
        {asset("/releases/" + kAsset, good), "vesk: could not download vesk: ", false},
    };
    // One snapshot serves the whole table, so each refusal must leave bin/ exactly as it was
    // before the first.
    auto before = folder();
    for (const auto& c : cases) {
        serviceSays(release("9.9.9", c.asset));
        Launch l = copy({"update"});
        if (!c.trusted) l.env.erase("SSL_CERT_FILE");
        auto r = runPiped(l);
        EXPECT_EQ(r.out, kDownloading) << c.asset.dump();
        if (c.trusted) {
            EXPECT_EQ(r.err, c.err) << c.asset.dump();
        } else {
            // The rest of this message comes from the TLS side, so only its start and the word
            // "certificate" are required.
            EXPECT_TRUE(r.err.starts_with(c.err) && r.err.find("certificate") != std::string::npos)
                << r.err;
        }
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(folder(), before) << c.asset.dump();
    }
    EXPECT_TRUE(service.requests("GET", "/releases/" + kAsset).empty())
        << "nothing was fetched over http";
}

TEST_F(SelfUpdate, OversizedDownloadIsCutAndRefused) {
    // 209,715,201 bytes, one more than 200 MiB, so the limit is passed by the least possible.
    const std::size_t size = (200u << 20) + 1;
    // The published digest is the whole body's, which the cut download cannot match.
    serviceSays(release(
        "9.9.9", asset("/filler/" + std::to_string(size), sha256Hex(std::string(1, 'x'), size))));
    auto before = folder();
    auto r = runPiped(copy({"update"}));
    EXPECT_EQ(r.out, kDownloading);
    EXPECT_EQ(r.err,
              "vesk: the download does not match its published SHA-256: nothing was installed\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(folder(), before);
}

// Whether the run `pid` has a file open in bin/: its download, named or not.
bool writingIn(pid_t pid, const std::filesystem::path& folder) {
    // The links under /proc show resolved paths, hence canonical(). The final slash keeps a
    // neighbour such as bin2 from matching.
    const std::string prefix = std::filesystem::canonical(folder).string() + "/";
    std::error_code ec;
    // If the process has already ended, the error code leaves the loop with nothing to visit and
    // the answer is false.
    for (const auto& fd :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        // A descriptor may close between being listed and being read; the path then comes back
        // empty and does not match.
        std::error_code gone;
        if (std::filesystem::read_symlink(fd.path(), gone).string().starts_with(prefix))
            return true;
    }
    return false;
}

TEST_F(SelfUpdate, InterruptedDownloadLeavesNothingBehind) {
    // 50 MiB at 50 KiB a second: still under way when the signal comes.
    serviceSays(
        release("9.9.9", asset("/trickle/" + std::to_string(50u << 20), sha256Hex(kRelease))));
    auto before = folder();
    // SIGKILL included: the download has no name in the folder until it is whole.
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
        TerminalRun run(copy({"update"}));
        ASSERT_TRUE(run.waitForOutput(kDownloading)) << strsignal(sig);
        // The "Downloading" line appears before the file is opened, so the test waits for the
        // descriptor. At 50 KiB a second the 50 MiB need 1,024 seconds, far longer than this wait.
        auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!writingIn(run.pid(), bin()) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(20ms);
        }
        // The loop also ends when the time is up, so the condition is checked once more before the
        // signal is sent.
        ASSERT_TRUE(writingIn(run.pid(), bin())) << strsignal(sig);
        // The download is open in bin/ at this moment, yet the listing does not show it.
        EXPECT_EQ(folder(), before) << strsignal(sig);
        run.signal(sig);
        auto r = run.finish();
        // The shell's convention: SIGINT, 2, gives 130 and SIGKILL, 9, gives 137. SIGKILL cannot
        // be caught, so there the number reports the death itself.
        EXPECT_EQ(r.status, 128 + sig) << strsignal(sig);
        EXPECT_EQ(folder(), before) << strsignal(sig);
    }
}

// Downloads that a kill left named (a system without unnamed files, or a kill between naming the
// whole file and the swap) go at the next start, however young; one that a running update holds
// stays.
TEST_F(SelfUpdate, NextStartRemovesDownloadsThatNoRunHolds) {
    struct Case {
        std::string name;
        bool held;
        bool removed;
    };
    // Name and hold decide together. The first two have the prefix and six letters or digits, and
    // the hold saves the second. The third has a longer ending with a dot in it, and the fourth
    // lacks the leading dot, so both stay although no one holds them.
    const Case cases[] = {
        {".vesk-update-a1B2c3", false, true},
        {".vesk-update-Z9y8x7", true, false},  // a download under way in another run
        {".vesk-update-notes.txt", false, false},
        {"vesk-update-a1B2c3", false, false},
    };
    // Declared outside the loop, so that the holds last until the command has run.
    std::vector<HeldFile> holds;
    for (const auto& c : cases) {
        sandbox.write(bin() / c.name, "half a download");
        if (c.held) holds.push_back(*HeldFile::take(bin() / c.name));
    }
    auto r = runPiped(copy({"version"}));
    EXPECT_EQ(r.out, "vesk 0.3.0\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    for (const auto& c : cases) {
        EXPECT_EQ(std::filesystem::exists(bin() / c.name), !c.removed) << c.name;
    }
    EXPECT_TRUE(std::filesystem::exists(program()));
}

// What a kill leaves at each step of the swap, and the next start after it: there is always a
// program to start, and the start tidies up.
TEST_F(SelfUpdate, ASwapCutShortLeavesAProgramThatRuns) {
    const auto old = bin() / "vesk.old";
    const auto download = bin() / ".vesk-update-q1w2e3";
    struct Case {
        const char* step;
        bool programThere;  // else only vesk.old is left (Windows moves the program aside first)
        bool downloadThere;
    };
    const Case cases[] = {
        {"the previous program linked as vesk.old", true, true},
        {"the new program renamed into place", true, false},
        {"the running program moved aside, the new one not yet in", false, true},
    };
    for (const auto& c : cases) {
        // Each pass lays out its own state, starting without a program, so the order of the cases
        // does not matter.
        std::filesystem::remove(program());
        std::filesystem::copy_file(kVeskBinary, old,
                                   std::filesystem::copy_options::overwrite_existing);
        // A hard link gives one file two names, as the first step of the swap leaves it.
        if (c.programThere) std::filesystem::create_hard_link(old, program());
        if (c.downloadThere) sandbox.write(download, kRelease);

        Launch l = copy({"version"});
        // Only vesk.old can be started here, so this run has to put the program back under its own
        // name.
        if (!c.programThere) l.program = old.string();
        auto r = runPiped(l);
        EXPECT_EQ(r.out, "vesk 0.3.0\n") << c.step;
        EXPECT_EQ(r.status, 0) << c.step;
        auto files = folder();
        // The three states end alike: one file, named vesk, with the original bytes.
        ASSERT_EQ(files.size(), 1u) << c.step;
        EXPECT_EQ(files["vesk"], std::make_pair(sha256Hex(original), 0755u)) << c.step;
        // Starts from the usual path, which the third case did not have until the run before.
        r = runPiped(copy({"version"}));
        EXPECT_EQ(r.out, "vesk 0.3.0\n") << c.step;
    }
}

TEST_F(SelfUpdate, UnwritableFolderAsksForAnAdministrator) {
    serviceSays(release("9.9.9", asset("/releases/" + kAsset, sha256Hex(kRelease))));
    Launch l = copy({"update"});
    if (geteuid() == 0) {
        // The owner of every file may write anywhere: run as nobody, who may not write to bin/.
        for (const auto& dir : {sandbox.root(), sandbox.config(), bin()}) {
            // Others may enter and read but not write, so the unprivileged run can reach the
            // program while bin/ stays closed to it.
            std::filesystem::permissions(dir, static_cast<std::filesystem::perms>(0755));
        }
        // The program's path goes in after setpriv's options and ahead of "update". This must come
        // before the next line, which overwrites l.program.
        l.args.insert(l.args.begin(),
                      {"--reuid=65534", "--regid=65534", "--clear-groups", l.program});
        l.program = "/usr/bin/setpriv";
    } else {
        // Read and enter, without write: an ordinary user cannot create a file even in a folder of
        // their own.
        std::filesystem::permissions(bin(), static_cast<std::filesystem::perms>(0555));
    }
    auto before = folder();
    auto r = runPiped(l);
    EXPECT_EQ(r.out, kDownloading);
    // The message names the resolved path, which may differ from bin() if the sandbox lies below a
    // symbolic link.
    EXPECT_EQ(r.err, "vesk: vesk cannot write to " + std::filesystem::canonical(bin()).string() +
                         ": run vesk update as an administrator (sudo vesk update)\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(folder(), before);
}

TEST_F(SelfUpdate, CheckOnlyTells) {
    // Although the status is "dev", --check gives the ordinary notice and not the line about a
    // build from source. The escape byte before "Line two." is dropped from the notes.
    serviceSays(release("9.9.9", asset("/releases/" + kAsset, sha256Hex(kRelease)),
                        "Line one.\n\x1b"
                        "Line two.",
                        "dev"));
    auto before = folder();
    auto r = runPiped(copy({"update", "--check"}));
    EXPECT_EQ(
        r.out,
        "vesk 9.9.9 is available (you have 0.3.0): run vesk update.\n\nLine one.\nLine two.\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(folder(), before);
    EXPECT_EQ(fetched(), 0u);
}

TEST_F(SelfUpdate, NothingToInstall) {
    struct Case {
        json info;
        std::vector<std::string> args;
        std::string out;
        std::string err;
    };
    // An equal version ends the matter even when the status is "blocked" and a download exists.
    // The third answer has no "latest" member at all. In the last two, the missing download is an
    // error with or without --check, but only the real update first says what it is installing
    // over.
    const Case cases[] = {
        {release("0.3.0", asset("/releases/" + kAsset, sha256Hex(kRelease)), "notes", "blocked"),
         {"update"},
         "vesk 0.3.0 is the latest.\n",
         ""},
        {release("0.3.0", nullptr), {"update", "--check"}, "vesk 0.3.0 is the latest.\n", ""},
        {{{"current", {{"status", "ok"}}}}, {"update"}, "No vesk release is published yet.\n", ""},
        {release("9.9.9", nullptr, "notes", "dev"),
         {"update"},
         "This vesk is a build from source (0.3.0); installing vesk 9.9.9 over it.\n",
         "vesk: vesk 9.9.9 has no download for " + std::string(osName()) + "/" +
             std::string(archName()) + " yet\n"},
        {release("9.9.9", nullptr, "notes", "dev"),
         {"update", "--check"},
         "",
         "vesk: vesk 9.9.9 has no download for " + std::string(osName()) + "/" +
             std::string(archName()) + " yet\n"},
    };
    auto before = folder();
    for (const auto& c : cases) {
        serviceSays(c.info);
        auto r = runPiped(copy(c.args));
        EXPECT_EQ(r.out, c.out) << c.info.dump();
        EXPECT_EQ(r.err, c.err) << c.info.dump();
        // The expected status follows from the row: 0 when no error text is expected, otherwise 1.
        EXPECT_EQ(r.status, c.err.empty() ? 0 : 1);
    }
    EXPECT_EQ(folder(), before);
    EXPECT_EQ(fetched(), 0u);
}

TEST_F(SelfUpdate, IgnoresTheNoticeSwitchAndShowsNoNotices) {
    // A blocked version and a critical announcement are about the loudest notices the service
    // could send, and neither may show.
    json info = release("0.3.0", nullptr);
    info["current"] = {{"status", "blocked"}, {"message", "stop"}};
    info["announcement"] = {
        {"id", "n"}, {"level", "critical"}, {"message", "Read this."}, {"link", ""}};
    serviceSays(info);
    for (bool off : {true, false}) {
        Launch l = copy({"update"});
        // The launch sets this variable by default, so removing it covers a user who has not
        // switched notices off.
        if (!off) l.env.erase("VESK_NO_UPDATE_CHECK");
        auto r = runPiped(l);
        EXPECT_EQ(r.out, "vesk 0.3.0 is the latest.\n");
        EXPECT_EQ(r.err, "");
    }
    // One request for each of the two runs, so the switch does not stop an update that was asked
    // for.
    EXPECT_EQ(service.requests("GET", "/cli/version").size(), 2u);
    // The update does not leave a saved check in update.json either.
    EXPECT_FALSE(std::filesystem::exists(sandbox.config() / "vesk" / "update.json"));
}

TEST_F(SelfUpdate, ServiceErrorsAreReturned) {
    // The message inside the error body is what the user gets to read; neither the code "busy" nor
    // the 503 is printed.
    service.script("GET", "/cli/version",
                   {503,
                    R"({"error":{"code":"busy","message":"try again soon"}})",
                    0ms,
                    "application/json",
                    {}});
    auto r = runPiped(copy({"update"}));
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "vesk: try again soon\n");
    EXPECT_EQ(r.status, 1);
}

}  // namespace
}  // namespace vesk::testing
