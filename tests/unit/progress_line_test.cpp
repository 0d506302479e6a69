/*
 * Checks the progress display from its wording up to the exact bytes written to the terminal. The
 * wording is composed first, then shortened by column width to suit the window, and ProgressLine
 * decides when a draw happens at all. Each draw starts with \r and ends with \x1b[K, so a shorter
 * text leaves nothing of a longer one behind. Time moves through the fake clock's sleep, which
 * lets a test land one millisecond before a limit and then exactly on it. Expected strings hold
 * the whole output, so a surplus redraw fails as surely as a missing one.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "fakes.hpp"
#include "upload/progress_line.hpp"
#include "upload/text_width.hpp"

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
    // The time left is the remaining bytes over the average rate so far: 10 MB in 10 s gives 1.0
    // MB/s, so the other 90 MB need 90 s, shown as 1 min 30 s. Once done equals total the rate
    // stays but the time left goes. A total of 0 has no ratio to compute and reads as 100%.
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
        // An empty string in the table leaves the variable unset, so the second case shows that a
        // terminal without TERM still gets the line.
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
        // This makes exactly 100 ms since the first draw. Skipped calls must not restart that
        // interval, or the next call would come only 1 ms after the last one and be dropped too.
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
        // The count appears at 1000 ms from start, where bytes draws on its first call. No erase
        // is called here: the closing \r\x1b[K comes from the destructor.
        clock.sleep(milliseconds(1));
        line.counted("Scanning", 5001);
    }
    EXPECT_EQ(out.str(), "\rScanning: 5001 files looked at so far\x1b[K\r\x1b[K");
}

TEST(FitToWindow, DropsTheTimeLeftThenTheRateThenCutsTheHead) {
    // 34, 10 and 17 columns: 61 in all.
    const std::string head = "Packing: 10.0 MB of 100.0 MB (10%)";
    const std::string rate = ", 1.0 MB/s";
    const std::string left = ", 1 min 30 s left";
    struct Case {
        int columns;
        std::string want;
    };
    // A text needs one column more than its own width: all 61 columns need a window of 62, head
    // and rate (44) need 45, the head alone (34) needs 35. Below that the head is cut to columns -
    // 1.
    const Case cases[] = {
        {0, head + rate + left},  // the width is unknown
        {-1, head + rate + left},
        {200, head + rate + left},
        // The last column is never written to.
        {62, head + rate + left},
        {61, head + rate},
        {45, head + rate},
        {44, head},
        {35, head},
        {34, "Packing: 10.0 MB of 100.0 MB (10%"},
        {40, head},
        {10, "Packing: "},
        {2, "P"},
        {1, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fitToWindow(head, rate, left, c.columns), c.want) << c.columns;
    // Without a rate there is no time left to drop.
    EXPECT_EQ(fitToWindow(head, "", "", 35), head);
}

TEST(FitToWindow, CutsBetweenCharactersByTheirWidth) {
    struct Case {
        std::string text;
        int columns;
        std::string want;
    };
    // With 5 columns 4 are usable, enough for two wide characters; with 4 only 3 are, so the
    // second is left out and one column stays blank.
    const Case cases[] = {
        // Two columns each: a character that would reach the last column stays out whole.
        {"日本語: 1 B", 5, "日本"},
        {"日本語: 1 B", 4, "日"},
        {"日本語: 1 B", 2, ""},
        // A combining accent takes no column and stays with its letter.
        {"Te\u0301le\u0301versement", 3, "Te\u0301"},
        {"e\u0301", 2, "e\u0301"},
        {"Envoi 🙂 fini", 8, "Envoi "},
        {"Envoi 🙂 fini", 9, "Envoi 🙂"},
    };
    for (const auto& c : cases) {
        std::string got = fitToWindow(c.text, "", "", c.columns);
        EXPECT_EQ(got, c.want) << c.text << " at " << c.columns;
        // The smallest width in the table is 2, so the subtraction stays positive before the cast
        // to an unsigned type.
        EXPECT_LE(displayWidth(got), static_cast<std::size_t>(c.columns - 1));
    }
}

TEST(TextWidth, CountsColumnsNotBytes) {
    // A byte that is not valid UTF-8 counts as one column. Its literal is split because \xff
    // followed directly by b would be read as one longer hex escape.
    const std::pair<std::string, std::size_t> cases[] = {
        {"", 0},
        {"abc", 3},
        {"日本", 4},
        {"e\u0301", 1},
        {"🙂", 2},
        {"a\xff"
         "b",
         3},
        {"Ω", 1},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(displayWidth(text), want) << text;
}

TEST(ProgressLine, EachRedrawFitsTheWindowAsItIsThen) {
    std::ostringstream out;
    FakeClock clock;
    int columns = 40;
    {
        // The width is asked for through a callback that captures columns by reference, so each
        // assignment below takes effect at the next draw.
        ProgressLine line(out, clock, true, [&] { return columns; });
        line.start();
        line.bytes("Packing", 0, 100 << 20);
        clock.sleep(milliseconds(1000));
        // Head and rate would take 32 + 10 = 42 columns and only 39 are usable, so the rate is
        // dropped along with the time left.
        line.bytes("Packing", 1 << 20, 100 << 20);
        columns = 80;
        clock.sleep(milliseconds(1000));
        line.bytes("Packing", 2 << 20, 100 << 20);
        columns = 20;
        clock.sleep(milliseconds(1000));
        line.bytes("Packing", 3 << 20, 100 << 20);
        columns = 0;
        // 100 ms is enough for the next redraw, and the count's own one-second wait since start is
        // long over. A width of 0 sets no limit.
        clock.sleep(milliseconds(100));
        line.counted("Scanning", 7);
    }
    EXPECT_EQ(out.str(),
              "\rPacking: 0 B of 100.0 MB (0%)\x1b[K"
              "\rPacking: 1.0 MB of 100.0 MB (1%)\x1b[K"
              "\rPacking: 2.0 MB of 100.0 MB (2%), 1.0 MB/s, 1 min 38 s left\x1b[K"
              "\rPacking: 3.0 MB of \x1b[K"
              "\rScanning: 7 files looked at so far\x1b[K"
              "\r\x1b[K");
}

TEST(ProgressLine, SwitchedOffItWritesNothing) {
    std::ostringstream out;
    FakeClock clock;
    ProgressLine line(out, clock, false);
    line.start();
    // Five seconds pass both the redraw and the count limits, so the silence can only come from
    // the false flag.
    clock.sleep(milliseconds(5000));
    line.counted("Scanning", 1);
    line.bytes("Packing", 1, 2);
    line.erase();
    EXPECT_EQ(out.str(), "");
}

}  // namespace
}  // namespace vesk::upload
