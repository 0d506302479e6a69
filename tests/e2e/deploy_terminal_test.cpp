#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "service_fixture.hpp"

// deploy seen at a terminal: lines show as they are printed, and the pack and upload redraw one
// line of progress that is gone before the next line that stays.
namespace vesk::testing {
namespace {

namespace fs = std::filesystem;

class DeployAtATerminal : public ServiceTest {
  protected:
    void SetUp() override {
        ServiceTest::SetUp();
        signIn();
        sandbox.write("index.html", "<h1>hi</h1>\n");
        sandbox.write(".env", "SECRET=1\n");
        given.project({.id = "app_1", .name = "web"}).linkedTo(sandbox.work());
    }

    // A file of zeros that takes the pack a moment and the upload next to nothing.
    void bigFile(std::uintmax_t size) {
        std::ofstream(sandbox.work() / "big.bin");
        fs::resize_file(sandbox.work() / "big.bin", size);
    }

    Launch atTerminal(Env extra = {}) const {
        Launch l = launch({"deploy", "--yes"});
        l.outputToTerminal = true;
        l.env["TERM"] = "xterm";
        for (auto& [k, v] : extra) l.env[k] = v;
        return l;
    }
};

// The terminal turns "\n" into "\r\n"; progress lines are "\r", text, and an erase to the end.
std::string withoutRedraws(std::string shown) {
    shown = std::regex_replace(shown, std::regex("\r\n"), "\n");
    return std::regex_replace(shown, std::regex("\r[^\r\n]*\x1b\\[K"), "");
}

// What each redraw showed, without its "\r" and erase; the erasures themselves are left out.
std::vector<std::string> frames(const std::string& shown) {
    static const std::regex frame("\r([^\r\n\x1b]+)\x1b\\[K");
    std::vector<std::string> out;
    for (std::sregex_iterator it(shown.begin(), shown.end(), frame), end; it != end; ++it)
        out.push_back((*it)[1]);
    return out;
}

TEST_F(DeployAtATerminal, InANarrowWindowNoRedrawReachesTheLastColumn) {
    bigFile(std::uintmax_t(64) << 20);
    Launch l = atTerminal();
    l.columns = 40;
    TerminalRun run(l);
    auto r = run.finish();
    ASSERT_EQ(r.status, 0) << r.err;
    std::string shown = run.echoed();
    auto drawn = frames(shown);
    ASSERT_FALSE(drawn.empty()) << shown;
    // The texts are ASCII here: one byte, one column.
    for (const auto& f : drawn) EXPECT_LE(f.size(), 39u) << f;
    EXPECT_NE(shown.find("\rPacking: 0 B of 64.0 MB (0%)\x1b[K"), std::string::npos) << shown;
    EXPECT_NE(shown.find("\rUploading: "), std::string::npos) << shown;

    // Nothing of a redraw stays behind: what remains is exactly what a piped run prints.
    Launch piped = launch({"deploy", "--yes"});
    auto p = runPiped(piped);
    ASSERT_EQ(p.status, 0) << p.err;
    EXPECT_EQ(withoutRedraws(shown), p.out);
}

TEST_F(DeployAtATerminal, RedrawsFollowAResizeOfTheWindow) {
    bigFile(std::uintmax_t(512) << 20);
    Launch l = atTerminal();
    l.columns = 100;
    TerminalRun run(l);
    // Once the rate shows, the line is wider than the window is about to be. In whatever unit:
    // a busy machine packs and sends at KB/s.
    ASSERT_TRUE(run.waitForTerminal("B/s")) << run.echoed();
    const std::size_t resizedAt = run.echoed().size();
    run.resize(30);
    auto r = run.finish();
    ASSERT_EQ(r.status, 0) << r.err;
    std::string shown = run.echoed();
    auto before = frames(shown.substr(0, resizedAt));
    auto after = frames(shown.substr(resizedAt));
    ASSERT_FALSE(before.empty());
    EXPECT_GT(before.back().size(), 29u) << before.back();
    // A redraw or two may have been on their way when the window changed.
    ASSERT_GT(after.size(), 2u) << shown;
    for (std::size_t i = 2; i < after.size(); ++i) EXPECT_LE(after[i].size(), 29u) << after[i];
}

TEST_F(DeployAtATerminal, LinesShowWhileThePackRuns) {
    bigFile(std::uintmax_t(512) << 20);
    TerminalRun run(atTerminal({{"NO_COLOR", "1"}}));
    ASSERT_TRUE(run.waitForTerminal(
        "Left out (the platform installs and builds them, or they are private): "
        ".env, .vesk/\r\n"));
    // Shown before the pack has ended: the next line comes only after it.
    EXPECT_EQ(run.echoed().find("Uploading"), std::string::npos) << run.echoed();
    auto r = run.finish();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(run.echoed().find("\r\nUploading "), std::string::npos) << run.echoed();
}

TEST_F(DeployAtATerminal, PackAndUploadRedrawOneLineThatIsGoneBeforeTheNextLine) {
    bigFile(std::uintmax_t(64) << 20);
    TerminalRun run(atTerminal());
    auto r = run.finish();
    ASSERT_EQ(r.status, 0) << r.err;
    std::string shown = run.echoed();
    EXPECT_NE(shown.find("\rPacking: 0 B of 64.0 MB (0%)\x1b[K"), std::string::npos) << shown;
    EXPECT_NE(shown.find("\rUploading: "), std::string::npos) << shown;
    // Each run of redraws is erased before the line that follows it.
    EXPECT_NE(shown.find("\r\x1b[KUploading "), std::string::npos) << shown;
    EXPECT_NE(shown.find("\r\x1b[KUploaded. Building…"), std::string::npos) << shown;

    // With the redraws taken out, what stays is exactly what a piped run prints.
    Launch piped = launch({"deploy", "--yes"});
    piped.env["TERM"] = "xterm";
    auto p = runPiped(piped);
    ASSERT_EQ(p.status, 0) << p.err;
    EXPECT_EQ(withoutRedraws(shown), p.out);
    EXPECT_EQ(p.out.find('\r'), std::string::npos);
    EXPECT_EQ(p.out.find('\x1b'), std::string::npos);
}

TEST_F(DeployAtATerminal, NoRedrawsWhenPlainOutputIsAskedFor) {
    bigFile(std::uintmax_t(16) << 20);
    for (Env plain : {Env{{"NO_COLOR", "1"}}, Env{{"TERM", "dumb"}}}) {
        TerminalRun run(atTerminal(plain));
        auto r = run.finish();
        ASSERT_EQ(r.status, 0) << r.err;
        std::string shown = run.echoed();
        EXPECT_NE(shown.find("Uploaded. Building…"), std::string::npos) << shown;
        EXPECT_EQ(shown.find('\x1b'), std::string::npos) << shown;
        EXPECT_EQ(std::regex_replace(shown, std::regex("\r\n"), "\n").find('\r'), std::string::npos)
            << shown;
    }
}

}  // namespace
}  // namespace vesk::testing
