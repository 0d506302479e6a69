#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "pace/archive_feed.hpp"
#include "pace/deflate_pace.hpp"
#include "sandbox.hpp"

namespace vesk::pace {
namespace {

namespace fs = std::filesystem;
using archive::DeflateChoice;
using archive::DeflateEngine;
using testing::Sandbox;

// Hands the feed the file at `path` as an archive of which `written` bytes are written.
::testing::AssertionResult hasWritten(ArchiveFeed& feed, const fs::path& path,
                                      std::int64_t written) {
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return ::testing::AssertionFailure() << "cannot open " << path;
    feed.opened(fd, path.string());
    ::close(fd);
    feed.grew(written);
    return ::testing::AssertionSuccess();
}

TEST(DeflatePace, HarderOnlyWhileTheLinkIsTheBound) {
    const DeflateChoice fast{DeflateEngine::Isal, 2};
    const DeflateChoice zlib9{DeflateEngine::Zlib, 9};
    const DeflateChoice zlib6{DeflateEngine::Zlib, 6};
    struct Case {
        const char* name;
        LinkState link;
        DeflateChoice want;
    };
    // {known, backlog, rate, workers}
    const Case cases[] = {
        {"not watched long enough, keeping up", {false, 256 << 10, 2.5e6, 2}, fast},
        {"not watched long enough, behind at 20 Mbit/s", {false, 2 << 20, 2.5e6, 2}, zlib6},
        {"not watched long enough, behind at 100 Mbit/s", {false, 2 << 20, 12.5e6, 2}, fast},
        {"not watched long enough, behind, no rate yet", {false, 2 << 20, 0, 2}, fast},
        // {known, backlog, rate, workers, cores, othersBusy, followed}: where the sending follows
        // the link closely, its lag is the link's.
        {"followed, behind at 100 Mbit/s", {false, 2 << 20, 12.5e6, 2, 0, 0, true}, zlib6},
        {"followed, behind at 20 Mbit/s", {false, 2 << 20, 2.5e6, 2, 0, 0, true}, zlib9},
        {"followed, behind a fast link", {false, 2 << 20, 50e6, 2, 0, 0, true}, fast},
        {"followed, behind, no rate yet", {false, 2 << 20, 0, 2, 0, 0, true}, zlib9},
        {"followed, a little behind", {false, 128 << 10, 0, 2, 0, 0, true}, fast},
        // {..., followed, lagging}: a sending that fell behind stays so until it catches up,
        // though it takes what is written in pieces and the backlog comes and goes.
        {"followed, lagging, a little behind", {false, 128 << 10, 0, 2, 0, 0, true, true}, zlib9},
        {"followed, lagging behind a fast link",
         {false, 128 << 10, 50e6, 2, 0, 0, true, true},
         fast},
        {"lagging, once the link is known", {true, 128 << 10, 2.5e6, 2, 0, 0, true, true}, fast},
        {"followed, a quarter megabyte behind", {false, 512 << 10, 0, 2, 0, 0, true}, zlib9},
        {"not followed, a quarter megabyte behind", {false, 512 << 10, 2.5e6, 2}, fast},
        {"followed, behind, another program takes a core",
         {false, 2 << 20, 0, 2, 2, 1.0, true},
         fast},
        {"keeping up", {true, 512 << 10, 0.5e6, 2}, fast},
        {"behind, but less than a second's worth", {true, 2 << 20, 2.5e6, 2}, zlib6},
        {"nothing taken lately", {true, 8 << 20, 0, 2}, zlib9},
        {"20 Mbit/s, two threads", {true, 30 << 20, 2.5e6, 2}, zlib9},
        {"20 Mbit/s, one thread", {true, 30 << 20, 2.5e6, 1}, zlib9},
        {"64 Mbit/s, two threads", {true, 30 << 20, 8e6, 2}, zlib6},
        // Careful blocks alone make less than the link takes: in turn with fast ones, while
        // a quarter of a second's worth waits.
        {"100 Mbit/s, two threads", {true, 30 << 20, 12.5e6, 2}, zlib6},
        {"100 Mbit/s, two threads, a quarter second's worth", {true, 4 << 20, 12.5e6, 2}, zlib6},
        {"100 Mbit/s, two threads, less than that", {true, 2 << 20, 12.5e6, 2}, fast},
        {"100 Mbit/s, four threads", {true, 30 << 20, 12.5e6, 4}, zlib6},
        {"200 Mbit/s, two threads", {true, 60 << 20, 25e6, 2}, fast},
        {"loopback", {true, 900 << 20, 400e6, 4}, fast},
        // {known, backlog, rate, workers, cores, othersBusy}: the processor is short, not the
        // link, when other programs keep its cores busy.
        {"20 Mbit/s, others nearly idle", {true, 30 << 20, 2.5e6, 2, 2, 0.1}, zlib9},
        {"20 Mbit/s, half a core taken (wineserver)", {true, 30 << 20, 2.5e6, 2, 2, 0.5}, fast},
        {"20 Mbit/s, another program takes a core", {true, 30 << 20, 2.5e6, 2, 2, 1.0}, fast},
        {"20 Mbit/s, eight cores, three taken", {true, 30 << 20, 2.5e6, 4, 8, 3.0}, zlib9},
        {"behind, another program takes a core", {false, 2 << 20, 2.5e6, 2, 2, 1.0}, fast},
    };
    for (const Case& c : cases) EXPECT_EQ(paceFor(c.link, fast), c.want) << c.name;
}

TEST(ArchiveFeed, ASlowReaderTurnsTheBlocksHarderAndAFastOneKeepsThemFast) {
    Sandbox s;
    const DeflateChoice fast{DeflateEngine::Isal, 2};
    const fs::path path = s.root() / "archive";
    constexpr std::int64_t kWritten = 50'000'000;
    struct Case {
        const char* name;
        std::size_t piece;  // taken every 10 ms
        DeflateChoice want;
    };
    // 50 MB written at once; taken at about 2.5 MB/s, and as fast as it goes.
    const Case cases[] = {{"slow", 25000, DeflateChoice{DeflateEngine::Zlib, 9}},
                          {"fast", 1 << 20, fast}};
    for (const Case& c : cases) {
        s.write(path, "");
        fs::resize_file(path, kWritten);
        ArchiveFeed feed(fast, 2);
        ASSERT_TRUE(hasWritten(feed, path, kWritten));
        std::atomic<bool> stop{false};
        std::thread reader([&] {
            std::vector<char> buf(c.piece);
            for (std::int64_t at = 0; !stop && at < kWritten;) {
                auto n = feed.readAt(at, buf.data(), buf.size());
                if (!n) return;
                at += static_cast<std::int64_t>(*n);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
        DeflateChoice last = fast;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2600);
        while (std::chrono::steady_clock::now() < until) {
            last = feed.next();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(last, c.want) << c.name;
        stop = true;
        reader.join();
        // With the reader gone, the writer never waits.
        feed.readerDone();
        EXPECT_EQ(feed.next(), fast) << c.name;
    }
}

TEST(ArchiveFeed, BeforeTheLinkIsKnownASendingThatLagsGetsCarefulBlocksUnlessItShowsAFastLink) {
    // What the system's buffers hold ahead of the link goes into them at once on any link (4 MiB
    // unless told otherwise); what the reader takes after that shows the link's pace. A burst
    // taken at once, then pieces 10 ms apart, and `left` written but not taken at the end.
    Sandbox s;
    const DeflateChoice fast{DeflateEngine::Isal, 2};
    const DeflateChoice careful{DeflateEngine::Zlib, 6};
    const DeflateChoice strongest{DeflateEngine::Zlib, 9};
    const fs::path path = s.root() / "archive";
    struct Case {
        const char* name;
        std::int64_t held;  // what the feed is told the system holds ahead; 0: not told
        std::int64_t burst;
        std::int64_t piece;
        int pieces;
        std::int64_t left;
        DeflateChoice want;
    };
    const Case cases[] = {
        // About 1.5 MB/s.
        {"slow", 0, 9 << 19, 15000, 50, 7 << 18, careful},
        // Where the feed was told, the socket follows the link: its blocks go to the strongest
        // level that keeps up with what the link has shown, before the link is known (half a
        // second after the first byte).
        {"slow, held ahead told", 1 << 20, 3 << 19, 15000, 30, 7 << 18, strongest},
        {"slow, its pace not shown yet", 1 << 20, 3 << 19, 15000, 5, 7 << 18, strongest},
        {"keeping up", 0, 9 << 19, 1 << 20, 3, 0, fast},
        // 2.5 MiB in 50 ms: a fast link, though the pack is still ahead of it.
        {"fast, still behind", 1 << 20, 3 << 19, 1 << 19, 5, 7 << 18, fast},
    };
    for (const Case& c : cases) {
        const std::int64_t written = c.burst + c.piece * c.pieces + c.left;
        s.write(path, std::string(static_cast<std::size_t>(written), 'x'));
        ArchiveFeed feed(fast, 2);
        if (c.held > 0) feed.heldAhead(c.held);
        ASSERT_TRUE(hasWritten(feed, path, written));
        std::vector<char> buf(static_cast<std::size_t>(std::max(c.burst, c.piece)));
        ASSERT_TRUE(feed.readAt(0, buf.data(), static_cast<std::size_t>(c.burst)));
        std::int64_t at = c.burst;
        for (int i = 0; i < c.pieces; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            auto n = feed.readAt(at, buf.data(), static_cast<std::size_t>(c.piece));
            ASSERT_TRUE(n);
            at += static_cast<std::int64_t>(*n);
        }
        EXPECT_EQ(feed.next(), c.want) << c.name;
        feed.readerDone();
    }
}

TEST(ArchiveFeed, ASendingThatFellBehindStaysBehindUntilItCatchesUp) {
    // The upload takes what is written in pieces, so the backlog of a slow link comes and goes:
    // a piece taken must not make the next block fast, until the sending has caught up.
    Sandbox s;
    const DeflateChoice fast{DeflateEngine::Isal, 2};
    const DeflateChoice strongest{DeflateEngine::Zlib, 9};
    const fs::path path = s.root() / "archive";
    s.write(path, std::string(1 << 20, 'x'));
    ArchiveFeed feed(fast, 2);
    feed.heldAhead(256 << 10);
    ASSERT_TRUE(hasWritten(feed, path, 400 << 10));
    std::vector<char> buf(400 << 10);
    auto take = [&](std::int64_t at, std::size_t n) {
        auto got = feed.readAt(at, buf.data(), n);
        ASSERT_TRUE(got);
        ASSERT_EQ(*got, n);
    };
    take(0, 100 << 10);
    EXPECT_EQ(feed.next(), strongest);
    take(100 << 10, 200 << 10);  // 100 KiB left to send
    EXPECT_EQ(feed.now(fast), strongest);
    EXPECT_EQ(feed.next(), strongest);
    take(300 << 10, 100 << 10);  // caught up
    EXPECT_EQ(feed.next(), fast);
    feed.grew(500 << 10);  // a little behind again
    EXPECT_EQ(feed.next(), fast);
    feed.readerDone();
}

TEST(ArchiveFeed, TheWriterWaitsForAReaderThatHasNotStarted) {
    // Nothing is taken yet (the upload is still connecting, on a socket that holds little ahead
    // of the link): a quarter of a megabyte ahead, the writer makes the strongest blocks rather
    // than wait; a few megabytes ahead, it is held until the reader starts, or is gone.
    Sandbox s;
    const fs::path path = s.root() / "archive";
    s.write(path, std::string(8 << 20, 'x'));
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ArchiveFeed feed({DeflateEngine::Zlib, 1}, 2);
    feed.heldAhead(1 << 20);
    feed.opened(fd, path.string());
    ::close(fd);
    feed.grew(128 << 10);
    EXPECT_EQ(feed.next(), (DeflateChoice{DeflateEngine::Zlib, 1}));
    feed.grew(2 << 20);
    EXPECT_EQ(feed.next(), (DeflateChoice{DeflateEngine::Zlib, 9}));
    feed.grew(8 << 20);
    std::atomic<bool> returned{false};
    std::thread writer([&] {
        feed.next();
        returned = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(returned);
    char buf[4096];
    ASSERT_TRUE(feed.readAt(0, buf, sizeof buf));  // not far enough to let it go
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(returned);
    feed.readerDone();
    writer.join();
    EXPECT_TRUE(returned);
}

}  // namespace
}  // namespace vesk::pace
