#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "fakes.hpp"
#include "os/file_io.hpp"
#include "pace/archive_feed.hpp"
#include "pace/pace_rule.hpp"
#include "sandbox.hpp"

namespace vesk::pace {
namespace {

namespace fs = std::filesystem;
using archive::DeflateChoice;
using archive::DeflateEngine;
using namespace std::chrono_literals;
using testing::FakeClock;
using testing::Sandbox;

const DeflateChoice kFast{DeflateEngine::Isal, 2};
const DeflateChoice kZlib6{DeflateEngine::Zlib, 6};
const DeflateChoice kZlib9{DeflateEngine::Zlib, 9};

struct RuleCase {
    const char* name;
    LinkState link;
    DeflateChoice want;
};

TEST(PaceRule, WhileTheLinkIsMeasuredHarderOnlyWhileTheSendingLags) {
    const RuleCase cases[] = {
        {.name = "keeping up",
         .link = {.backlog = 256 << 10, .rate = 2.5e6, .workers = 2},
         .want = kFast},
        {.name = "behind at 20 Mbit/s",
         .link = {.backlog = 2 << 20, .rate = 2.5e6, .workers = 2},
         .want = kZlib6},
        {.name = "behind at 100 Mbit/s",
         .link = {.backlog = 2 << 20, .rate = 12.5e6, .workers = 2},
         .want = kFast},
        {.name = "behind, no rate yet",
         .link = {.backlog = 2 << 20, .rate = 0, .workers = 2},
         .want = kFast},
        {.name = "not followed, a quarter megabyte behind",
         .link = {.backlog = 512 << 10, .rate = 2.5e6, .workers = 2},
         .want = kFast},
        // Where the sending follows the link closely, its lag is the link's.
        {.name = "followed, behind at 100 Mbit/s",
         .link = {.backlog = 2 << 20, .rate = 12.5e6, .workers = 2, .followed = true},
         .want = kZlib6},
        {.name = "followed, behind at 20 Mbit/s",
         .link = {.backlog = 2 << 20, .rate = 2.5e6, .workers = 2, .followed = true},
         .want = kZlib9},
        {.name = "followed, behind a fast link",
         .link = {.backlog = 2 << 20, .rate = 50e6, .workers = 2, .followed = true},
         .want = kFast},
        {.name = "followed, behind, no rate yet",
         .link = {.backlog = 2 << 20, .rate = 0, .workers = 2, .followed = true},
         .want = kZlib9},
        {.name = "followed, a little behind",
         .link = {.backlog = 128 << 10, .rate = 0, .workers = 2, .followed = true},
         .want = kFast},
        {.name = "followed, a quarter megabyte behind",
         .link = {.backlog = 512 << 10, .rate = 0, .workers = 2, .followed = true},
         .want = kZlib9},
        // A sending that fell behind stays so until it catches up, though it takes what is
        // written in pieces and the backlog comes and goes.
        {.name = "followed, lagging, a little behind",
         .link = {.backlog = 128 << 10, .rate = 0, .workers = 2, .followed = true, .lagging = true},
         .want = kZlib9},
        {.name = "followed, lagging behind a fast link",
         .link =
             {.backlog = 128 << 10, .rate = 50e6, .workers = 2, .followed = true, .lagging = true},
         .want = kFast},
        // The processor is short, not the link, when other programs keep its cores busy.
        {.name = "followed, behind, another program takes a core",
         .link = {.backlog = 2 << 20,
                  .rate = 0,
                  .workers = 2,
                  .cores = 2,
                  .othersBusy = 1.0,
                  .followed = true},
         .want = kFast},
        {.name = "behind, another program takes a core",
         .link = {.backlog = 2 << 20, .rate = 2.5e6, .workers = 2, .cores = 2, .othersBusy = 1.0},
         .want = kFast},
    };
    for (const RuleCase& c : cases) {
        ASSERT_FALSE(c.link.known) << c.name;
        EXPECT_EQ(paceFor(c.link, kFast), c.want) << c.name;
    }
}

TEST(PaceRule, OnceTheLinkIsKnownHarderWhileItIsTheBound) {
    const RuleCase cases[] = {
        {.name = "lagging is forgotten",
         .link = {.known = true,
                  .backlog = 128 << 10,
                  .rate = 2.5e6,
                  .workers = 2,
                  .followed = true,
                  .lagging = true},
         .want = kFast},
        {.name = "keeping up",
         .link = {.known = true, .backlog = 512 << 10, .rate = 0.5e6, .workers = 2},
         .want = kFast},
        {.name = "behind, but less than a second's worth",
         .link = {.known = true, .backlog = 2 << 20, .rate = 2.5e6, .workers = 2},
         .want = kZlib6},
        {.name = "nothing taken lately",
         .link = {.known = true, .backlog = 8 << 20, .rate = 0, .workers = 2},
         .want = kZlib9},
        {.name = "20 Mbit/s, two threads",
         .link = {.known = true, .backlog = 30 << 20, .rate = 2.5e6, .workers = 2},
         .want = kZlib9},
        {.name = "20 Mbit/s, one thread",
         .link = {.known = true, .backlog = 30 << 20, .rate = 2.5e6, .workers = 1},
         .want = kZlib9},
        {.name = "64 Mbit/s, two threads",
         .link = {.known = true, .backlog = 30 << 20, .rate = 8e6, .workers = 2},
         .want = kZlib6},
        // Careful blocks alone make less than the link takes: in turn with fast ones, while a
        // quarter of a second's worth waits.
        {.name = "100 Mbit/s, two threads",
         .link = {.known = true, .backlog = 30 << 20, .rate = 12.5e6, .workers = 2},
         .want = kZlib6},
        {.name = "100 Mbit/s, two threads, a quarter second's worth",
         .link = {.known = true, .backlog = 4 << 20, .rate = 12.5e6, .workers = 2},
         .want = kZlib6},
        {.name = "100 Mbit/s, two threads, less than that",
         .link = {.known = true, .backlog = 2 << 20, .rate = 12.5e6, .workers = 2},
         .want = kFast},
        {.name = "100 Mbit/s, four threads",
         .link = {.known = true, .backlog = 30 << 20, .rate = 12.5e6, .workers = 4},
         .want = kZlib6},
        {.name = "200 Mbit/s, two threads",
         .link = {.known = true, .backlog = 60 << 20, .rate = 25e6, .workers = 2},
         .want = kFast},
        {.name = "loopback",
         .link = {.known = true, .backlog = 900 << 20, .rate = 400e6, .workers = 4},
         .want = kFast},
        // The processor is short, not the link, when other programs keep its cores busy.
        {.name = "20 Mbit/s, others nearly idle",
         .link = {.known = true,
                  .backlog = 30 << 20,
                  .rate = 2.5e6,
                  .workers = 2,
                  .cores = 2,
                  .othersBusy = 0.1},
         .want = kZlib9},
        {.name = "20 Mbit/s, half a core taken (wineserver)",
         .link = {.known = true,
                  .backlog = 30 << 20,
                  .rate = 2.5e6,
                  .workers = 2,
                  .cores = 2,
                  .othersBusy = 0.5},
         .want = kFast},
        {.name = "20 Mbit/s, another program takes a core",
         .link = {.known = true,
                  .backlog = 30 << 20,
                  .rate = 2.5e6,
                  .workers = 2,
                  .cores = 2,
                  .othersBusy = 1.0},
         .want = kFast},
        {.name = "20 Mbit/s, eight cores, three taken",
         .link = {.known = true,
                  .backlog = 30 << 20,
                  .rate = 2.5e6,
                  .workers = 4,
                  .cores = 8,
                  .othersBusy = 3.0},
         .want = kZlib9},
    };
    for (const RuleCase& c : cases) EXPECT_EQ(paceFor(c.link, kFast), c.want) << c.name;
}

// How hard a choice deflates: fast, careful, strongest.
int hardness(DeflateChoice c) {
    return c == kZlib9 ? 2 : c == kZlib6 ? 1 : 0;
}

// Every state the properties below are checked over.
std::vector<LinkState> everyState() {
    std::vector<LinkState> out;
    for (bool known : {false, true})
        for (bool followed : {false, true})
            for (bool lagging : {false, true})
                for (std::int64_t backlog :
                     {0, 64 << 10, 200 << 10, 300 << 10, 1 << 20, 2 << 20, 4 << 20, 30 << 20})
                    for (double rate : {1e5, 1e6, 2.5e6, 5e6, 8e6, 12.5e6, 25e6, 400e6})
                        for (unsigned workers : {1u, 2u, 4u})
                            for (unsigned cores : {0u, 2u, 8u})
                                for (double busy : {0.0, 0.1, 0.5, 1.0, 3.0}) {
                                    out.push_back({known, backlog, rate, workers, cores, busy,
                                                   followed, lagging});
                                }
    return out;
}

// What tuning the numbers must never break, whatever they become.
TEST(PaceRule, TuningNeverBreaksItsOrder) {
    int checked = 0;
    for (const LinkState& link : everyState()) {
        const int here = hardness(paceFor(link, kFast));
        // A slower link never gets a faster level than a quicker one (a rate of 0, not told yet,
        // is no rate at all, and not among these).
        LinkState quicker = link;
        quicker.rate = link.rate * 2;
        EXPECT_GE(here, hardness(paceFor(quicker, kFast)))
            << "rate " << link.rate << " backlog " << link.backlog << " known " << link.known;
        // Busier cores never get a harder level.
        LinkState busier = link;
        busier.othersBusy = link.othersBusy + 1;
        EXPECT_LE(hardness(paceFor(busier, kFast)), here) << "busy " << link.othersBusy;
        // A reader that keeps up never gets a harder level than one that lags.
        LinkState lags = link;
        lags.backlog = link.backlog * 2 + (64 << 10);
        lags.lagging = true;
        EXPECT_GE(hardness(paceFor(lags, kFast)), here)
            << "backlog " << link.backlog << " known " << link.known;
        ++checked;
    }
    EXPECT_GT(checked, 20000);
}

// A file of `size` bytes handed to the feed as the archive, all of it written.
class FedArchive {
  public:
    FedArchive(ArchiveFeed& feed, const Sandbox& s, std::int64_t size) {
        path_ = s.root() / "archive";
        s.write(path_, "");
        fs::resize_file(path_, static_cast<std::uintmax_t>(size));
        auto file = os::openRead(path_.string());
        EXPECT_TRUE(file);
        if (!file) return;
        feed.opened(file->fd, path_.string());
        os::closeFd(file->fd);
        EXPECT_TRUE(feed.grew(size));
    }

  private:
    fs::path path_;
};

// Takes `n` bytes at the reader's place, as the upload would.
void take(ArchiveFeed& feed, std::int64_t& at, std::size_t n) {
    std::string buffer(n, '\0');
    auto got = feed.readAt(at, buffer.data(), n);
    ASSERT_TRUE(got);
    at += static_cast<std::int64_t>(*got);
}

TEST(ArchiveFeed, ASlowReaderTurnsTheBlocksHarderAndAFastOneKeepsThemFast) {
    constexpr std::int64_t kWritten = 50'000'000;
    struct Case {
        const char* name;
        std::size_t piece;  // taken every 10 ms
        DeflateChoice want;
    };
    // 50 MB written at once; taken at 2.5 MB/s, and at 100 MB/s.
    const Case cases[] = {{.name = "slow", .piece = 25000, .want = kZlib9},
                          {.name = "fast", .piece = 1 << 20, .want = kFast}};
    Sandbox s;
    for (const Case& c : cases) {
        FakeClock clock;
        ArchiveFeed feed(kFast, 2, 0, &clock);
        FedArchive archive(feed, s, kWritten);
        std::int64_t at = 0;
        clock.onSleep = [&] {
            if (at < kWritten) take(feed, at, std::min<std::int64_t>(c.piece, kWritten - at));
        };
        DeflateChoice last = kFast;
        // 2.6 s of the clock, the writer asking every 10 ms, and waiting while held back.
        while (clock.slept < 2600ms) {
            clock.sleep(10ms);
            last = feed.next();
        }
        EXPECT_EQ(last, c.want) << c.name;
        // With the reader gone, the writer never waits.
        feed.readerDone();
        EXPECT_EQ(feed.next(), kFast) << c.name;
    }
}

TEST(ArchiveFeed, BeforeTheLinkIsKnownASendingThatLagsGetsCarefulBlocksUnlessItShowsAFastLink) {
    // What the system's buffers hold ahead of the link goes into them at once on any link (4 MiB
    // unless told otherwise); what the reader takes after that shows the link's pace. A burst
    // taken at once, then pieces 10 ms apart, and `left` written but not taken at the end.
    struct Case {
        const char* name = "";
        std::int64_t held = 0;  // what the feed is told the system holds ahead; 0: not told
        std::int64_t burst = 0;
        std::int64_t piece = 0;
        int pieces = 0;
        std::int64_t left = 0;
        DeflateChoice want;
    };
    const Case cases[] = {
        // About 1.5 MB/s.
        {.name = "slow",
         .burst = 9 << 19,
         .piece = 15000,
         .pieces = 50,
         .left = 7 << 18,
         .want = kZlib6},
        // Where the feed was told, the socket follows the link: its blocks go to the strongest
        // level that keeps up with what the link has shown, before the link is known (half a
        // second after the first byte).
        {.name = "slow, held ahead told",
         .held = 1 << 20,
         .burst = 3 << 19,
         .piece = 15000,
         .pieces = 30,
         .left = 7 << 18,
         .want = kZlib9},
        {.name = "slow, its pace not shown yet",
         .held = 1 << 20,
         .burst = 3 << 19,
         .piece = 15000,
         .pieces = 5,
         .left = 7 << 18,
         .want = kZlib9},
        {.name = "keeping up", .burst = 9 << 19, .piece = 1 << 20, .pieces = 3, .want = kFast},
        // 2.5 MiB in 50 ms: a fast link, though the pack is still ahead of it.
        {.name = "fast, still behind",
         .held = 1 << 20,
         .burst = 3 << 19,
         .piece = 1 << 19,
         .pieces = 5,
         .left = 7 << 18,
         .want = kFast},
    };
    Sandbox s;
    for (const Case& c : cases) {
        FakeClock clock;
        ArchiveFeed feed(kFast, 2, 0, &clock);
        if (c.held > 0) feed.heldAhead(c.held);
        FedArchive archive(feed, s, c.burst + c.piece * c.pieces + c.left);
        std::int64_t at = 0;
        take(feed, at, static_cast<std::size_t>(c.burst));
        for (int i = 0; i < c.pieces; ++i) {
            clock.time += 10ms;
            take(feed, at, static_cast<std::size_t>(c.piece));
        }
        EXPECT_EQ(feed.next(), c.want) << c.name;
        feed.readerDone();
    }
}

TEST(ArchiveFeed, ASendingThatFellBehindStaysBehindUntilItCatchesUp) {
    // The upload takes what is written in pieces, so the backlog of a slow link comes and goes:
    // a piece taken must not make the next block fast, until the sending has caught up.
    Sandbox s;
    FakeClock clock;
    ArchiveFeed feed(kFast, 2, 0, &clock);
    feed.heldAhead(256 << 10);
    FedArchive archive(feed, s, 1 << 20);
    ASSERT_TRUE(feed.grew(400 << 10));
    std::int64_t at = 0;
    take(feed, at, 100 << 10);
    EXPECT_EQ(feed.next(), kZlib9);
    take(feed, at, 200 << 10);  // 100 KiB left to send
    EXPECT_EQ(feed.now(kFast), kZlib9);
    EXPECT_EQ(feed.next(), kZlib9);
    take(feed, at, 100 << 10);  // caught up
    EXPECT_EQ(feed.next(), kFast);
    ASSERT_TRUE(feed.grew(500 << 10));  // a little behind again
    EXPECT_EQ(feed.next(), kFast);
    feed.readerDone();
}

TEST(ArchiveFeed, TheWriterWaitsForAReaderThatHasNotStarted) {
    // Nothing is taken yet (the upload is still connecting, on a socket that holds little ahead
    // of the link): a quarter of a megabyte ahead, the writer makes the strongest blocks rather
    // than wait; a few megabytes ahead, it is held until the reader starts, or is gone.
    Sandbox s;
    FakeClock clock;
    const DeflateChoice fast{DeflateEngine::Zlib, 1};
    ArchiveFeed feed(fast, 2, 0, &clock);
    feed.heldAhead(1 << 20);
    FedArchive archive(feed, s, 8 << 20);
    ASSERT_TRUE(feed.grew(128 << 10));
    EXPECT_EQ(feed.next(), fast);
    ASSERT_TRUE(feed.grew(2 << 20));
    EXPECT_EQ(feed.next(), kZlib9);
    ASSERT_TRUE(feed.grew(8 << 20));
    int waits = 0;
    std::int64_t at = 0;
    clock.onSleep = [&] {
        ++waits;
        if (waits == 20) take(feed, at, 4096);  // not far enough to let it go
        if (waits == 30) feed.readerDone();
    };
    EXPECT_EQ(feed.next(), fast);
    EXPECT_EQ(waits, 30);
}

}  // namespace
}  // namespace vesk::pace
