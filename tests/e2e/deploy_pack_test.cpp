#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>

#include "replies.hpp"
#include "service_fixture.hpp"
#include "test_paths.hpp"

namespace vesk::testing {
namespace {

namespace fs = std::filesystem;

// The pack's threads, seen from outside: what a deploy leaves behind when the pack fails or is
// cut short while blocks are being compressed and written.
class DeployPack : public ServiceTest {
  protected:
    void SetUp() override {
        ServiceTest::SetUp();
        signIn();
        linkWebApp();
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
    EXPECT_TRUE(r.err.starts_with("vesk: ")) << r.err;
    EXPECT_NE(r.err.find("write " + sandbox.tmp().string() + "/vesk-upload-"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find(".tar.gz: file too large"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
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
