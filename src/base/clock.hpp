#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace vesk {

// The time of day and waiting; tests use one whose sleep returns at once.
class Clock {
  public:
    virtual ~Clock() = default;
    virtual std::chrono::system_clock::time_point now() = 0;
    virtual void sleep(std::chrono::milliseconds duration) = 0;
    // Waits, with `lock` released, until `done` holds (checked whenever `changed` is notified) or
    // `duration` has passed. Where time is not the system's, the wait is a sleep on this clock.
    virtual void waitFor(std::condition_variable& /*changed*/, std::unique_lock<std::mutex>& lock,
                         std::chrono::milliseconds duration, const std::function<bool()>& done) {
        if (done()) return;
        lock.unlock();
        sleep(duration);
        lock.lock();
    }
};

class SystemClock final : public Clock {
  public:
    std::chrono::system_clock::time_point now() override;
    void sleep(std::chrono::milliseconds duration) override;
    void waitFor(std::condition_variable& changed, std::unique_lock<std::mutex>& lock,
                 std::chrono::milliseconds duration, const std::function<bool()>& done) override {
        changed.wait_for(lock, duration, done);
    }
};

}  // namespace vesk
