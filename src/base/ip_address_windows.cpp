/*
 * Converts address text to bytes in network order with Winsock's inet_pton.
 */
#include "base/ip_address.hpp"

#include <ws2tcpip.h>

namespace vesk {

std::optional<std::array<unsigned char, 4>> parseIPv4(const std::string& text) {
    std::array<unsigned char, 4> out{};
    // Malformed text gives 0 and a failed call -1, so only 1 counts.
    if (inet_pton(AF_INET, text.c_str(), out.data()) != 1) return std::nullopt;
    return out;
}

std::optional<std::array<unsigned char, 16>> parseIPv6(const std::string& text) {
    std::array<unsigned char, 16> out{};
    if (inet_pton(AF_INET6, text.c_str(), out.data()) != 1) return std::nullopt;
    return out;
}

}  // namespace vesk
