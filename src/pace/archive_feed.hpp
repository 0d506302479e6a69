#pragma once

// The pace: the growing archive handed to the upload, and each block's level chosen by how fast
// the link takes it.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "archive/archive_watcher.hpp"
#include "archive/level_choice.hpp"
#include "base/clock.hpp"
#include "base/error.hpp"
#include "pace/link_watch.hpp"
#include "pace/pace_rule.hpp"

namespace vesk::pace {

// The archive while Pack is still writing it, read back on another thread as it grows: the
// upload sends the first blocks while the last files are being packed. A reader that catches up
// with the writer waits for more; the end comes once Pack has finished, or never if Pack fails.
//
// It also paces the deflating by how fast the reader takes what is written (see Pace): fast while
// the link keeps up, harder while the archive piles up waiting for a slow link. Until the link
// has been watched for a moment, the writer is held a few megabytes ahead of the reader, so that
// a slow link is found out before the whole archive is made for a fast one.
//
// Threads. The writer's side (`opened`, `wanted`, `finished`, `abandon`, `next`) runs on Pack's
// thread, `grew` on whichever thread writes the archive's bytes (a deflating worker when there are
// several), `now` on the deflating workers; the reader's side (`readAt`, `heldAhead`,
// `readerDone`, `readerFailed`) on the upload thread; `failed` and `complete` on any.
// Locks. `mutex_` guards the hand-over: the file, its length, how it ended and whether it is
// still read; `changed_` wakes a reader waiting for bytes. `watchMutex_` guards the link watch and
// the pace's memory. Neither is held while the file is read, and no call leaves the feed with
// either held; `watchMutex_` is never taken with `mutex_` held.
// Stopping. The reader waits only while the archive is neither finished nor failed: `abandon`
// (from Pack's end, or the upload's owner) lets it go with the error. The writer waits (in `next`,
// on `changed_` for at most a moment of the clock, so that a read wakes it at once) only while the
// reader still reads: `readerDone` or `readerFailed` let it go, and
// `readerFailed` stops the pack at its next block with the reader's error.
class ArchiveFeed final : public archive::ArchiveWatcher, public archive::LevelChoice {
  public:
    // `fast` is how blocks are deflated while the link keeps up; `workers` the deflating threads;
    // `cores` those the process may use, 0 for not watching what other programs take of them;
    // `clock` the program's, which the link is timed by (the system's when not given).
    ArchiveFeed(archive::DeflateChoice fast, unsigned workers, unsigned cores = 0,
                Clock* clock = nullptr);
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
    // descriptor of it, which keeps the archive once Pack has closed its own), each new length,
    // and the end. `grew` and `wanted` give the reader's error once it failed first: nothing more
    // need be written.
    void opened(int fd, const std::string& path) override;
    Status grew(std::int64_t written) override;
    Status wanted() const override;
    void finished() override;
    // Lets a waiting reader go with `why`; nothing once the archive is finished.
    void abandon(const Error& why) override;

    archive::DeflateChoice next() override;
    archive::DeflateChoice now(archive::DeflateChoice chosen) override;

  private:
    // The length written while the reader still reads, and how many reads it has made; nothing
    // once it does not read (or the archive failed): the writer then goes fast and never waits.
    struct Progress {
        std::int64_t written;
        std::uint64_t reads;
    };
    std::optional<Progress> progressWhileRead() const;

    Clock& clock_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    int fd_ = -1;
    std::string path_;
    std::int64_t written_ = 0;
    bool finished_ = false;
    std::optional<Error> failure_;
    bool reading_ = true;
    std::uint64_t reads_ = 0;  // reads that took bytes: the writer held back waits for the next
    // The reader's error when it failed before the archive did; `dropped_` says so without the
    // lock, for the writer that asks at every block.
    std::optional<Error> readerFailure_;
    std::atomic<bool> dropped_{false};

    std::mutex watchMutex_;
    LinkWatch watch_;
    Pace pace_;
};

}  // namespace vesk::pace
