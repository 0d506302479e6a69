#pragma once

#include <chrono>

namespace vesk {

// The time of day and waiting; tests use one whose sleep returns at once.
class Clock {
public:
    virtual ~Clock() = default;
    virtual std::chrono::system_clock::time_point now() = 0;
    virtual void sleep(std::chrono::milliseconds duration) = 0;
};

class SystemClock final : public Clock {
public:
    std::chrono::system_clock::time_point now() override;
    void sleep(std::chrono::milliseconds duration) override;
};

}  // namespace vesk
