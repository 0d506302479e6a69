#include "base/clock.hpp"

#include "base/platform.hpp"

namespace vesk {

std::chrono::system_clock::time_point SystemClock::now() { return std::chrono::system_clock::now(); }

// Ctrl-C cuts a wait short where it is caught, so that whoever waits can stop at once.
void SystemClock::sleep(std::chrono::milliseconds duration) { sleepUnlessInterrupted(duration); }

}  // namespace vesk
