#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "replies.hpp"
#include "service_fixture.hpp"
#include "test_paths.hpp"

namespace vesk::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// How far the process `pid` has read the file at `path`, while it holds it open.
std::optional<std::int64_t> readPosition(pid_t pid, const fs::path& path) {
    const fs::path proc = "/proc/" + std::to_string(pid);
    std::error_code ec;
    for (const auto& fd : fs::directory_iterator(proc / "fd", ec)) {
        if (fs::read_symlink(fd.path(), ec) != path || ec) continue;
        std::ifstream info(proc / "fdinfo" / fd.path().filename());
        for (std::string word; info >> word;) {
            if (word == "pos:" && info >> word) return std::stoll(word);
        }
    }
    return std::nullopt;
}

// Whether every thread of `pid` has stopped.
bool stopped(pid_t pid) {
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream stat(task.path() / "stat");
        std::string line;
        std::getline(stat, line);
        auto close = line.rfind(')');
        if (close == std::string::npos || close + 2 >= line.size()) return false;
        if (line[close + 2] != 'T' && line[close + 2] != 't') return false;
    }
    return !ec;
}

// The file's modification and status-change times.
std::pair<timespec, timespec> timesOf(const fs::path& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return {st.st_mtim, st.st_ctim};
}

bool sameTimes(const std::pair<timespec, timespec>& a, const std::pair<timespec, timespec>& b) {
    return a.first.tv_sec == b.first.tv_sec && a.first.tv_nsec == b.first.tv_nsec &&
           a.second.tv_sec == b.second.tv_sec && a.second.tv_nsec == b.second.tv_nsec;
}

// The pack's threads, seen from outside: what a deploy leaves behind when the pack fails or is
// cut short while blocks are being compressed and written.
class DeployPack : public ServiceTest {
  protected:
    void SetUp() override {
        ServiceTest::SetUp();
        signIn();
        given.project({.id = "app_1", .name = "web"}).linkedTo(sandbox.work());
        sandbox.write("index.html", "<h1>hi</h1>\n");
    }

    bool tmpIsClean() {
        for (const auto& entry : fs::directory_iterator(sandbox.tmp())) {
            if (entry.path().filename().string().starts_with("vesk-upload-")) return false;
        }
        return true;
    }

    void writeRandom(const std::string& rel, std::size_t n) {
        std::mt19937 gen(7);
        std::string s(n, '\0');
        for (auto& c : s) c = static_cast<char>(gen());
        sandbox.write(rel, s);
    }
};

TEST_F(DeployPack, AnArchiveThatCannotBeWrittenEndsTheDeployAndLeavesNothing) {
    // Several blocks of data that does not compress, against a limit on the size of any file
    // the run writes: the worker that writes the archive meets "file too large".
    writeRandom("media/clip.bin", 3 << 20);
    for (int i = 0; i < 200; ++i)
        sandbox.write("src/file" + std::to_string(i) + ".js",
                      "export const x = " + std::to_string(i) + ";\n");
    Launch l = launch({"-c", "ulimit -f 512; trap '' XFSZ; exec \"$0\" deploy --yes", kVeskBinary});
    l.program = "/bin/sh";
    auto r = runPiped(l);
    EXPECT_EQ(r.status, 1) << r.err;
    // The archive's own failure, not one of the files being packed when it came.
    EXPECT_TRUE(r.err.starts_with("vesk: write " + sandbox.tmp().string() + "/vesk-upload-"))
        << r.err;
    EXPECT_TRUE(r.err.ends_with(".tar.gz: file too large\n")) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.out.find("Uploading"), std::string::npos) << r.out;
    EXPECT_TRUE(service.requests("POST", "/apps/app_1/source").empty());
    EXPECT_TRUE(tmpIsClean());
}

TEST_F(DeployPack, AFullTemporaryFolderIsNamedAsTheCause) {
    // A 1 MiB file system mounted on the temporary folder, in a mount namespace of the run's own
    // (a user namespace makes that possible without root where the system allows them).
    Launch probe = launch({"-Urm", "true"});
    probe.program = "/usr/bin/unshare";
    if (runPiped(probe).status != 0) GTEST_SKIP() << "no mount namespace for a small file system";
    writeRandom("media/clip.bin", 3 << 20);
    Launch l =
        launch({"-Urm", "/bin/sh", "-c",
                "mount -t tmpfs -o size=1m vesk-test \"$TMPDIR\" && exec \"$0\" deploy --yes",
                kVeskBinary});
    l.program = "/usr/bin/unshare";
    auto r = runPiped(l);
    EXPECT_EQ(r.status, 1) << r.err;
    const std::string tmp = sandbox.tmp().string();
    EXPECT_TRUE(r.err.starts_with("vesk: the temporary folder " + tmp +
                                  " is full (set TMPDIR to a folder with room): write " + tmp +
                                  "/vesk-upload-"))
        << r.err;
    EXPECT_TRUE(r.err.ends_with(".tar.gz: no space left on device\n")) << r.err;
    EXPECT_TRUE(service.requests("POST", "/apps/app_1/source").empty());
}

TEST_F(DeployPack, AFileRewrittenWhileItIsPackedEndsTheDeployBeforeTheUploadIsWhole) {
    // 400 MB (of zeros that take no room on disk), rewritten in place, its tail first, once vesk
    // has read some of it. vesk is held stopped meanwhile, so that the rewrite surely falls
    // between its first read and its last. The name holds a line feed and a right-to-left
    // override, which the error shows escaped.
    const std::string rel = "media/take\n\xe2\x80\xaevom.bin";
    const fs::path big = sandbox.work() / rel;
    const std::int64_t size = 400ll << 20;
    sandbox.write(rel, "");
    fs::resize_file(big, static_cast<std::uintmax_t>(size));
    const auto scanned = timesOf(big);

    TerminalRun run(launch({"deploy", "--yes"}));
    std::optional<std::int64_t> at;
    for (auto end = std::chrono::steady_clock::now() + 60s;
         std::chrono::steady_clock::now() < end;) {
        if ((at = readPosition(run.pid(), big)) && *at >= (1 << 20)) break;
        std::this_thread::yield();
    }
    ASSERT_TRUE(at && *at >= (1 << 20)) << "vesk never read the file";
    ::kill(run.pid(), SIGSTOP);
    while (!stopped(run.pid())) std::this_thread::yield();
    at = readPosition(run.pid(), big);
    ASSERT_TRUE(at && *at < size) << "vesk had read the whole file before it stopped";

    const std::string fresh(1 << 16, 'x');
    int fd = ::open(big.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // Until the file's times show it: where they are kept to the clock's tick, a rewrite in the
    // tick of vesk's first look would leave no trace.
    do {
        ASSERT_EQ(::pwrite(fd, fresh.data(), fresh.size(), size - (1 << 16)), 1 << 16);
        ASSERT_EQ(::pwrite(fd, fresh.data(), fresh.size(), 0), 1 << 16);
    } while (sameTimes(timesOf(big), scanned));
    ::close(fd);
    ::kill(run.pid(), SIGCONT);

    auto r = run.finish();
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err,
              "vesk: \"media/take\\n\\u202evom.bin\" changed while it was packed: run vesk "
              "deploy again once nothing writes to it\n");
    EXPECT_EQ(r.out.find("Uploading"), std::string::npos) << r.out;
    EXPECT_TRUE(service.requests("POST", "/apps/app_1/source").empty());
    EXPECT_TRUE(tmpIsClean());
}

TEST_F(DeployPack, CtrlCOrCtrlBackslashWhileBlocksAreCompressedLeavesNothingBehind) {
    // Gigabytes of zeros that take no room on disk: a pack long enough to be interrupted, while
    // the upload is already sending. Ctrl-\ ends the run without any handler of ours running.
    sandbox.write("disk.img", "");
    fs::resize_file(sandbox.work() / "disk.img", std::uintmax_t(16) << 30);
    for (int sig : {SIGINT, SIGQUIT}) {
        Launch l = launch({"-c", "ulimit -c 0; exec \"$0\" deploy --yes", kVeskBinary});
        l.program = "/bin/sh";
        l.outputToTerminal = true;
        TerminalRun run(l);
        ASSERT_TRUE(run.waitForTerminal("Packing")) << run.echoed();
        run.signal(sig);
        auto r = run.finish();
        EXPECT_EQ(r.status, 128 + sig) << r.err;
        EXPECT_TRUE(service.requests("POST", "/apps/app_1/source").empty()) << sig;
        EXPECT_TRUE(tmpIsClean()) << sig;
    }
}

TEST_F(DeployPack, AnUploadRefusedForItsTokenIsSentAgainWholeWhileThePackRuns) {
    // Sending starts while the archive is still being packed; the refusal comes once the first
    // attempt has sent everything, and the second attempt reads the archive from its first byte.
    writeRandom("media/clip.bin", 6 << 20);
    for (int i = 0; i < 300; ++i)
        sandbox.write("src/file" + std::to_string(i) + ".js",
                      "export const x = " + std::to_string(i) + ";\n");
    service.script("POST", "/apps/app_1/source", answer(401, R"({"error":"expired"})"));
    auto r = vesk({"deploy", "--yes"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Received 302 files."), std::string::npos) << r.out;
    auto sent = service.requests("POST", "/apps/app_1/source");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_GT(sent[0].body.size(), std::size_t(6) << 20);
    EXPECT_TRUE(sent[0].body == sent[1].body);
    EXPECT_EQ(sent[0].header("Authorization"), "Bearer test-access");
    EXPECT_NE(sent[1].header("Authorization"), "Bearer test-access");
    EXPECT_TRUE(tmpIsClean());
}

}  // namespace
}  // namespace vesk::testing
