#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace vesk::update {

// A moment, or none ("never"), which is written as the zero time 0001-01-01T00:00:00Z.
using Time = std::optional<std::chrono::system_clock::time_point>;

// RFC 3339 in the local time zone's offset ("Z" when it is zero), with only the fractional
// digits the moment needs.
std::string formatTime(const Time& time);

// Reads what formatTime writes, with any offset; the zero time gives none.
Result<Time> parseTime(std::string_view text);

}  // namespace vesk::update
