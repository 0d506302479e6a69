#pragma once

#include <array>
#include <optional>
#include <string>

namespace vesk {

// An IP address written as text, read by the system's own parser (which accepts exactly the
// forms the system would connect to). None when the text is not such an address.
std::optional<std::array<unsigned char, 4>> parseIPv4(const std::string& text);
std::optional<std::array<unsigned char, 16>> parseIPv6(const std::string& text);

}  // namespace vesk
