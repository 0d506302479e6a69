#include <gtest/gtest.h>

#include <sstream>

#include "fakes.hpp"
#include "upload/progress_line.hpp"

namespace vesk::upload {
namespace {

using std::chrono::milliseconds;
using testing::FakeClock;
using testing::FakePlatform;

TEST(ProgressText, BytesPercentRateAndTimeLeft) {
    struct Case {
        std::int64_t done, total;
        milliseconds elapsed;
        std::string want;
    };
    const Case cases[] = {
        {0, 1 << 20, milliseconds(0), "Packing: 0 B of 1.0 MB (0%)"},
        // Too early for a rate that means anything.
        {300 << 10, 1 << 20, milliseconds(499), "Packing: 300 KB of 1.0 MB (29%)"},
        {512 << 10, 1 << 20, milliseconds(1000),
         "Packing: 512 KB of 1.0 MB (50%), 512 KB/s, 1 s left"},
        {10 << 20, 100 << 20, milliseconds(10000),
         "Packing: 10.0 MB of 100.0 MB (10%), 1.0 MB/s, 1 min 30 s left"},
        {1 << 20, 1 << 20, milliseconds(2000), "Packing: 1.0 MB of 1.0 MB (100%), 512 KB/s"},
        {0, 0, milliseconds(0), "Packing: 0 B of 0 B (100%)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(progressText("Packing", c.done, c.total, c.elapsed), c.want);
}

TEST(ProgressLine, WantedOnlyAtATerminalThatTakesRedraws) {
    struct Case {
        bool terminal;
        std::string noColor, term;
        bool want;
    };
    const Case cases[] = {
        {true, "", "xterm-256color", true}, {true, "", "", true},      {false, "", "xterm", false},
        {true, "1", "xterm", false},        {true, "", "dumb", false},
    };
    for (const auto& c : cases) {
        FakePlatform p;
        if (!c.noColor.empty()) p.vars["NO_COLOR"] = c.noColor;
        if (!c.term.empty()) p.vars["TERM"] = c.term;
        EXPECT_EQ(ProgressLine::wanted(c.terminal, p), c.want)
            << c.terminal << " " << c.noColor << " " << c.term;
    }
}

TEST(ProgressLine, RedrawsAtMostTenTimesASecondAndErasesOnce) {
    std::ostringstream out;
    FakeClock clock;
    {
        ProgressLine line(out, clock, true);
        line.start();
        line.bytes("Packing", 0, 2048);
        line.bytes("Packing", 1024, 2048);  // at once: skipped
        clock.sleep(milliseconds(99));
        line.bytes("Packing", 1024, 2048);  // still too soon
        clock.sleep(milliseconds(1));
        line.bytes("Packing", 2048, 2048);
        line.erase();
        line.erase();
    }
    EXPECT_EQ(out.str(),
              "\rPacking: 0 B of 2 KB (0%)\x1b[K"
              "\rPacking: 2 KB of 2 KB (100%)\x1b[K"
              "\r\x1b[K");
}

TEST(ProgressLine, ACountShowsOnlyAfterASecondAndGoesAwayAtTheEnd) {
    std::ostringstream out;
    FakeClock clock;
    {
        ProgressLine line(out, clock, true);
        line.start();
        line.counted("Scanning", 10);
        clock.sleep(milliseconds(999));
        line.counted("Scanning", 5000);
        EXPECT_EQ(out.str(), "");
        clock.sleep(milliseconds(1));
        line.counted("Scanning", 5001);
    }
    EXPECT_EQ(out.str(), "\rScanning: 5001 files looked at so far\x1b[K\r\x1b[K");
}

TEST(ProgressLine, SwitchedOffItWritesNothing) {
    std::ostringstream out;
    FakeClock clock;
    ProgressLine line(out, clock, false);
    line.start();
    clock.sleep(milliseconds(5000));
    line.counted("Scanning", 1);
    line.bytes("Packing", 1, 2);
    line.erase();
    EXPECT_EQ(out.str(), "");
}

}  // namespace
}  // namespace vesk::upload
