#include "pace/archive_feed.hpp"

#include <algorithm>

#include "os/file_io.hpp"

namespace vesk::pace {
namespace {

// How long the writer waits before it looks at the reader again, while it is held back.
constexpr auto kLookAgain = std::chrono::milliseconds(10);
// How far the writer may run ahead of the reader while the link's rate is not known.
constexpr std::int64_t kAheadWhileWatching = 4 << 20;

Clock& systemClock() {
    static SystemClock clock;
    return clock;
}

}  // namespace

ArchiveFeed::ArchiveFeed(archive::DeflateChoice fast, unsigned workers, unsigned cores,
                         Clock* clock)
    : clock_(clock != nullptr ? *clock : systemClock()), watch_(workers, cores), pace_(fast) {}

ArchiveFeed::~ArchiveFeed() {
    if (fd_ >= 0) os::closeFd(fd_);
}

void ArchiveFeed::opened(int fd, const std::string& path) {
    auto own = os::duplicate(fd, path);
    {
        std::lock_guard lock(mutex_);
        if (!own) {
            if (!failure_) failure_ = own.error();
        } else {
            fd_ = *own;
            path_ = path;
        }
    }
    changed_.notify_all();
}

Status ArchiveFeed::grew(std::int64_t written) {
    {
        std::lock_guard lock(mutex_);
        written_ = written;
    }
    changed_.notify_all();
    return wanted();
}

Status ArchiveFeed::wanted() const {
    if (!dropped_.load(std::memory_order_acquire)) return {};
    std::lock_guard lock(mutex_);
    return fail(*readerFailure_);
}

void ArchiveFeed::finished() {
    {
        std::lock_guard lock(mutex_);
        if (!failure_) finished_ = true;
    }
    changed_.notify_all();
}

void ArchiveFeed::abandon(const Error& why) {
    {
        std::lock_guard lock(mutex_);
        if (finished_ || failure_) return;
        failure_ = why;
    }
    changed_.notify_all();
}

void ArchiveFeed::readerDone() {
    {
        std::lock_guard lock(mutex_);
        reading_ = false;
    }
    changed_.notify_all();
}

void ArchiveFeed::readerFailed(const Error& why) {
    {
        std::lock_guard lock(mutex_);
        reading_ = false;
        // A reader that failed because the archive did is no news to the writer.
        if (!failure_ && !readerFailure_) {
            readerFailure_ = why;
            dropped_.store(true, std::memory_order_release);
        }
    }
    changed_.notify_all();
}

void ArchiveFeed::heldAhead(std::int64_t bytes) {
    std::lock_guard lock(watchMutex_);
    watch_.heldAhead(bytes);
}

bool ArchiveFeed::failed() const {
    std::lock_guard lock(mutex_);
    return failure_.has_value();
}

bool ArchiveFeed::complete() const {
    std::lock_guard lock(mutex_);
    return finished_;
}

Result<std::size_t> ArchiveFeed::readAt(std::int64_t offset, void* buffer, std::size_t n) {
    int fd;
    std::string path;
    std::size_t want;
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock,
                      [&] { return failure_ || finished_ || (fd_ >= 0 && offset < written_); });
        if (failure_) return fail(*failure_);
        if (offset >= written_ || n == 0) return std::size_t{0};
        want = static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(n), written_ - offset));
        // Set once, before any byte is written, and closed only with the feed.
        fd = fd_;
        path = path_;
    }
    // Bytes below `written_` are on the file for good: read without the lock, while the writer
    // goes on.
    auto got = os::readAt(fd, path, offset, buffer, want);
    if (got && *got > 0) {
        {
            std::lock_guard lock(watchMutex_);
            watch_.took(offset + static_cast<std::int64_t>(*got), clock_.now());
        }
        {
            std::lock_guard lock(mutex_);
            ++reads_;
        }
        changed_.notify_all();
    }
    return got;
}

std::optional<ArchiveFeed::Progress> ArchiveFeed::progressWhileRead() const {
    std::lock_guard lock(mutex_);
    if (!reading_ || failure_) return std::nullopt;
    return Progress{written_, reads_};
}

archive::DeflateChoice ArchiveFeed::next() {
    for (;;) {
        const auto seen = progressWhileRead();
        if (!seen) return pace_.fast();
        {
            std::lock_guard lock(watchMutex_);
            const LinkState link = watch_.state(seen->written, clock_.now());
            if (link.known || link.backlog <= kAheadWhileWatching) return pace_.choose(link);
        }
        // Waiting for the reader to take more, or for the time that tells the link's rate.
        std::unique_lock lock(mutex_);
        clock_.waitFor(changed_, lock, kLookAgain,
                       [&] { return reads_ != seen->reads || !reading_ || failure_; });
    }
}

archive::DeflateChoice ArchiveFeed::now(archive::DeflateChoice) {
    const auto seen = progressWhileRead();
    if (!seen) return pace_.fast();
    std::lock_guard lock(watchMutex_);
    return pace_.choose(watch_.state(seen->written, clock_.now()));
}

}  // namespace vesk::pace
