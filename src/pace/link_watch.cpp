#include "pace/link_watch.hpp"

#include <algorithm>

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

double seconds(LinkWatch::Time::duration d) {
    return std::chrono::duration<double>(d).count();
}

}  // namespace

void LinkWatch::took(std::int64_t upTo, Time now) {
    if (upTo <= taken_) return;
    if (taken_ == 0) firstTaken_ = now;
    if (taken_ < heldAtOnce() && upTo >= heldAtOnce()) buffersFull_ = Sample{now, upTo, {}};
    taken_ = upTo;
}

std::int64_t LinkWatch::heldAtOnce() const {
    return toldHeldAhead_.value_or(kHeldAhead);
}

double LinkWatch::rate(Time now) const {
    if (samples_.empty()) return 0;
    const Sample& from = samples_.front();
    const double span = std::max(seconds(now - from.at), kShortestSpan);
    // What the system's buffers took at once says nothing of the link.
    const std::int64_t buffered = std::max<std::int64_t>(heldAtOnce() - from.taken, 0);
    return static_cast<double>(std::max<std::int64_t>(taken_ - from.taken - buffered, 0)) / span;
}

double LinkWatch::rateSinceBuffersFull(Time now) const {
    if (!buffersFull_) return 0;
    const double span = seconds(now - buffersFull_->at);
    const std::int64_t since = taken_ - buffersFull_->taken;
    if (span < kLeastRateSpan && since < kTakenByANotSlowLink) return 0;
    return static_cast<double>(since) / std::max(span, kShortestSpan);
}

double LinkWatch::othersBusy() const {
    if (samples_.size() < 2) return 0;
    const Sample& from = samples_.front();
    const Sample& to = samples_.back();
    const double span = seconds(to.at - from.at);
    if (!from.cpu || !to.cpu || span < kLeastCpuSpan) return 0;
    const double others =
        (to.cpu->system - from.cpu->system) - (to.cpu->process - from.cpu->process);
    return std::max(others, 0.0) / span;
}

LinkState LinkWatch::state(std::int64_t written, Time now) {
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
    link.backlog = written - taken_;
    link.workers = workers_;
    link.cores = cores_;
    link.othersBusy = othersBusy();
    link.rate = link.known ? rate(now) : rateSinceBuffersFull(now);
    return link;
}

}  // namespace vesk::pace
