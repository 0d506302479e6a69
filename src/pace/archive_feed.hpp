#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

#include "archive/archive_watcher.hpp"
#include "archive/level_choice.hpp"
#include "base/error.hpp"
#include "os/cpu_use.hpp"
#include "pace/deflate_pace.hpp"

namespace vesk::pace {

// The archive while Pack is still writing it, read back on another thread as it grows: the
// upload sends the first blocks while the last files are being packed. A reader that catches up
// with the writer waits for more; the end comes once Pack has finished, or never if Pack fails.
//
// It also paces the deflating by how fast the reader takes what is written: fast while the link
// keeps up, harder while the archive piles up waiting for a slow link (see paceFor). Until the
// link has been watched for a moment, the writer is held a few megabytes ahead of the reader, so
// that a slow link is found out before the whole archive is made for a fast one.
class ArchiveFeed final : public archive::ArchiveWatcher, public archive::LevelChoice {
  public:
    // `fast` is how blocks are deflated while the link keeps up; `workers` the deflating threads;
    // `cores` those the process may use, 0 for not watching what other programs take of them.
    ArchiveFeed(archive::DeflateChoice fast, unsigned workers, unsigned cores = 0);
    ~ArchiveFeed() override;
    ArchiveFeed(const ArchiveFeed&) = delete;
    ArchiveFeed& operator=(const ArchiveFeed&) = delete;

    // The reader's side. Up to `n` bytes from `offset`, waiting while they are not written yet;
    // 0 at the end of a finished archive; the pack's error once it has failed.
    Result<std::size_t> readAt(std::int64_t offset, void* buffer, std::size_t n);
    // Whether the archive will never be finished.
    bool failed() const;
    // Whether the archive is finished: its last byte is ready.
    bool complete() const;
    // The reader reads no more: nothing waits for it any longer.
    void readerDone();
    // The reader failed with `why` and reads no more. Unless the archive had failed first, what
    // is still to be written will never be sent: the writer stops at its next block with `why`.
    void readerFailed(const Error& why);
    // The system's buffers hold at most about `bytes` ahead of the link (4 MiB where not told).
    void heldAhead(std::int64_t bytes);

    // The writer's side, used by Pack: the file, open for writing (the feed keeps its own
    // descriptor of it), each new length, and the end. `grew` and `wanted` give the reader's
    // error once it failed first: nothing more need be written.
    void opened(int fd, const std::string& path) override;
    Status grew(std::int64_t written) override;
    Status wanted() const override;
    void finished() override;
    // Lets a waiting reader go with `why`; nothing once the archive is finished.
    void abandon(const Error& why) override;

    archive::DeflateChoice next() override;
    archive::DeflateChoice now(archive::DeflateChoice chosen) override;

  private:
    using Clock = std::chrono::steady_clock;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    const archive::DeflateChoice fast_;
    const unsigned workers_;
    const unsigned cores_;
    int fd_ = -1;
    std::string path_;
    std::int64_t written_ = 0;
    bool finished_ = false;
    std::optional<Error> failure_;
    bool reading_ = true;
    // The reader's error when it failed before the archive did; `dropped_` says so without the
    // lock, for the writer that asks at every block.
    std::optional<Error> readerFailure_;
    std::atomic<bool> dropped_{false};

    // How far the reader has read, since when, and samples of it over the last second, for its
    // rate.
    std::int64_t taken_ = 0;
    Clock::time_point firstTaken_{};
    struct Sample {
        Clock::time_point at;
        std::int64_t taken;
        std::optional<os::CpuUse> cpu;
    };
    std::deque<Sample> samples_;
    // What the system's buffers take at once when the sending begins, before a slow link holds
    // it back (the rate of that says nothing of the link), where the feed was told.
    std::optional<std::int64_t> toldHeldAhead_;
    std::int64_t heldAtOnce() const;
    // When the reader had taken that much, and how much.
    std::optional<Sample> buffersFull_;
    // Bytes per second the reader took from the oldest sample on, less what the system's
    // buffers took at once when the reading began.
    double rate(Clock::time_point now) const;
    // Bytes per second the reader took since the system's buffers were full: before that it
    // only waited for the writer (0 over too short a span, unless it took megabytes in it).
    double rateSinceBuffersFull(Clock::time_point now) const;
    // The cores other programs kept busy from the oldest sample to the newest (0 over too short
    // a span, or where the system does not tell).
    double othersBusy() const;
    // Where the archive stands against the link now, with a new sample taken when due.
    LinkState watch(Clock::time_point now);
    // The choice for the link as it stands, remembered: a sending that lagged stays lagging
    // until it catches up (it takes what is written in pieces, so the backlog comes and goes).
    archive::DeflateChoice choose(const LinkState& link);
    bool lagging_ = false;
};

}  // namespace vesk::pace
