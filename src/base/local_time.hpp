#pragma once

#include <ctime>

namespace vesk {

// The local time zone's offset from UTC at that second, in seconds (0 when it cannot be read).
long utcOffsetAt(std::time_t at);

}  // namespace vesk
