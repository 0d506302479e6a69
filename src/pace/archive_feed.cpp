#include "pace/archive_feed.hpp"

#include <algorithm>

#include "os/file_io.hpp"

namespace vesk::pace {
namespace {

// The link's rate is what the reader took over the last two seconds; it is known once the reader
// has been taking bytes that long (or kBoundedWatch). Shorter spans mislead: the first burst fills
// the system's buffers, not the link, and some links (wine's sockets, radio) take bytes in fits and
// starts.
constexpr auto kRateWindow = std::chrono::seconds(2);
// Where the system holds little ahead of the link, the reader follows the link closely and the
// first burst is small: its rate means something sooner.
constexpr auto kBoundedWatch = std::chrono::milliseconds(500);
// Samples closer together than this add nothing.
constexpr auto kSampleStep = std::chrono::milliseconds(10);
// Sooner than that, a reader that has taken this much is on a link faster than any harder level
// could feed: no socket buffer holds it, and no slow link takes it in two seconds.
constexpr std::int64_t kTakenByAFastLink = 64 << 20;
// What the system's buffers take at once unless told otherwise (Linux lets a socket's send
// buffer grow to 4 MiB).
constexpr std::int64_t kHeldAhead = 4 << 20;
// Before the link is known, its rate over a shorter span than this means nothing.
constexpr double kLeastRateSpan = 0.25;
// Unless the reader has taken this much since: a loopback or a fast link shows itself within a
// few milliseconds that way, and a slow one takes it at its own pace.
constexpr std::int64_t kTakenByANotSlowLink = 512 << 10;
constexpr double kShortestSpan = 1e-3;
// The system counts processor time in ticks of 10 ms: over a shorter span its share is noise.
constexpr double kLeastCpuSpan = 0.25;
// A sending that has fallen behind has caught up once less than this waits: about what one
// block of source makes.
constexpr std::int64_t kCaughtUp = 64 << 10;
// How far the writer may run ahead of the reader while the link's rate is not known.
constexpr std::int64_t kAheadWhileWatching = 4 << 20;

}  // namespace

ArchiveFeed::ArchiveFeed(archive::DeflateChoice fast, unsigned workers, unsigned cores)
    : fast_(fast), workers_(workers), cores_(cores) {}

ArchiveFeed::~ArchiveFeed() {
    if (fd_ >= 0) os::closeFd(fd_);
}

void ArchiveFeed::opened(int fd, const std::string& path) {
    auto own = os::duplicate(fd, path);
    std::lock_guard lock(mutex_);
    if (!own) {
        if (!failure_) failure_ = own.error();
    } else {
        fd_ = *own;
        path_ = path;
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
    std::lock_guard lock(mutex_);
    toldHeldAhead_ = bytes;
}

std::int64_t ArchiveFeed::heldAtOnce() const {
    return toldHeldAhead_.value_or(kHeldAhead);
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
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return failure_ || finished_ || (fd_ >= 0 && offset < written_); });
    if (failure_) return fail(*failure_);
    if (offset >= written_ || n == 0) return std::size_t{0};
    std::size_t want = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(n), written_ - offset));
    auto got = os::readAt(fd_, path_, offset, buffer, want);
    if (got && offset + static_cast<std::int64_t>(*got) > taken_) {
        const auto now = Clock::now();
        const std::int64_t upTo = offset + static_cast<std::int64_t>(*got);
        if (taken_ == 0) firstTaken_ = now;
        if (taken_ < heldAtOnce() && upTo >= heldAtOnce())
            buffersFull_ = Sample{now, upTo, std::nullopt};
        taken_ = upTo;
        lock.unlock();
        changed_.notify_all();
    }
    return got;
}

double ArchiveFeed::rate(Clock::time_point now) const {
    if (samples_.empty()) return 0;
    const Sample& from = samples_.front();
    const double seconds =
        std::max(std::chrono::duration<double>(now - from.at).count(), kShortestSpan);
    // What the system's buffers took at once says nothing of the link.
    const std::int64_t buffered = std::max<std::int64_t>(heldAtOnce() - from.taken, 0);
    return static_cast<double>(std::max<std::int64_t>(taken_ - from.taken - buffered, 0)) / seconds;
}

double ArchiveFeed::rateSinceBuffersFull(Clock::time_point now) const {
    if (!buffersFull_) return 0;
    const double seconds = std::chrono::duration<double>(now - buffersFull_->at).count();
    const std::int64_t since = taken_ - buffersFull_->taken;
    if (seconds < kLeastRateSpan && since < kTakenByANotSlowLink) return 0;
    return static_cast<double>(since) / std::max(seconds, kShortestSpan);
}

double ArchiveFeed::othersBusy() const {
    if (samples_.size() < 2) return 0;
    const Sample& from = samples_.front();
    const Sample& to = samples_.back();
    const double seconds = std::chrono::duration<double>(to.at - from.at).count();
    if (!from.cpu || !to.cpu || seconds < kLeastCpuSpan) return 0;
    const double others =
        (to.cpu->system - from.cpu->system) - (to.cpu->process - from.cpu->process);
    return std::max(others, 0.0) / seconds;
}

LinkState ArchiveFeed::watch(Clock::time_point now) {
    if (taken_ > 0 && (samples_.empty() || now - samples_.back().at >= kSampleStep)) {
        samples_.push_back({now, taken_, cores_ > 0 ? os::cpuUse() : std::nullopt});
    }
    // Keep the newest sample at least a window old, and those after it.
    while (samples_.size() > 1 && now - samples_[1].at >= kRateWindow) samples_.pop_front();
    LinkState link;
    link.known =
        taken_ > 0 && (now - firstTaken_ >= (toldHeldAhead_ ? kBoundedWatch : kRateWindow) ||
                       taken_ >= kTakenByAFastLink);
    link.followed = toldHeldAhead_.has_value();
    link.backlog = written_ - taken_;
    link.workers = workers_;
    link.cores = cores_;
    link.othersBusy = othersBusy();
    link.rate = link.known ? rate(now) : rateSinceBuffersFull(now);
    if (link.backlog < kCaughtUp) lagging_ = false;
    link.lagging = lagging_;
    return link;
}

archive::DeflateChoice ArchiveFeed::choose(const LinkState& link) {
    const archive::DeflateChoice c = paceFor(link, fast_);
    lagging_ = c != fast_;
    return c;
}

archive::DeflateChoice ArchiveFeed::next() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (!reading_ || failure_) return fast_;
        const LinkState link = watch(Clock::now());
        if (link.known || link.backlog <= kAheadWhileWatching) return choose(link);
        // Waiting for the reader, or for the time that tells the link's rate.
        changed_.wait_for(lock, kSampleStep);
    }
}

archive::DeflateChoice ArchiveFeed::now(archive::DeflateChoice) {
    std::lock_guard lock(mutex_);
    if (!reading_ || failure_) return fast_;
    return choose(watch(Clock::now()));
}

}  // namespace vesk::pace
