/*
 * Encodes bytes six bits at a time, highest first, carrying leftover bits into the next byte.
 */
#include "tokens.hpp"

#include <cstdint>

namespace vesk::local {

std::string base64url(std::string_view data) {
    constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    std::uint32_t bits = 0;
    int count = 0;
    for (unsigned char c : data) {
        bits = bits << 8 | c;
        count += 8;
        while (count >= 6) {
            count -= 6;
            out += alphabet[(bits >> count) & 0x3F];
        }
    }
    // Zeros fill the last group on the right: "M" (0x4D) becomes "TQ".
    if (count > 0) out += alphabet[(bits << (6 - count)) & 0x3F];
    return out;
}

}  // namespace vesk::local
