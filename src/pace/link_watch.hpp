#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>

#include "os/cpu_use.hpp"
#include "pace/pace_rule.hpp"

namespace vesk::pace {

// How fast the link takes the archive, told from how far its reader has read and when. Not
// thread-safe: the feed calls it under its own lock, with the time from the program's clock.
class LinkWatch {
  public:
    using Time = std::chrono::system_clock::time_point;

    // `workers` the deflating threads; `cores` those the process may use, 0 for not watching
    // what other programs take of them.
    LinkWatch(unsigned workers, unsigned cores) : workers_(workers), cores_(cores) {}

    // The reader has now taken the archive up to `upTo`.
    void took(std::int64_t upTo, Time now);
    // The system's buffers hold at most about `bytes` ahead of the link: the socket follows it.
    void heldAhead(std::int64_t bytes) { toldHeldAhead_ = bytes; }
    // Where the archive stands against the link now that `written` bytes of it are written, with a
    // new sample taken when due. Its `lagging` is not the watch's to tell.
    LinkState state(std::int64_t written, Time now);

  private:
    struct Sample {
        Time at;
        std::int64_t taken;
        std::optional<os::CpuUse> cpu;
    };
    // What the system's buffers take at once when the sending begins, before a slow link holds
    // it back (the rate of that says nothing of the link).
    std::int64_t heldAtOnce() const;
    // Bytes per second the reader took from the oldest sample on, less what the system's buffers
    // took at once when the reading began.
    double rate(Time now) const;
    // Bytes per second the reader took since the system's buffers were full: before that it only
    // waited for the writer (0 over too short a span, unless it took megabytes in it).
    double rateSinceBuffersFull(Time now) const;
    // The cores other programs kept busy from the oldest sample to the newest (0 over too short
    // a span, or where the system does not tell).
    double othersBusy() const;

    const unsigned workers_;
    const unsigned cores_;
    std::optional<std::int64_t> toldHeldAhead_;
    // How far the reader has read, since when, and samples of it over the last window.
    std::int64_t taken_ = 0;
    Time firstTaken_{};
    std::deque<Sample> samples_;
    // When the reader had taken what the system's buffers hold at once, and how much.
    std::optional<Sample> buffersFull_;
};

}  // namespace vesk::pace
