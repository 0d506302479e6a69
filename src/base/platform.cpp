/*
 * Names the processor from the compiler's target macros, and turns a platform's random bytes into
 * hexadecimal text.
 */
#include "base/platform.hpp"

namespace vesk {

std::string_view archName() {
#if defined(__x86_64__) || defined(_M_X64)
    return "amd64";
#elif defined(__aarch64__) || defined(_M_ARM64)
    return "arm64";
#elif defined(__i386__) || defined(_M_IX86)
    return "386";
#else
    return "unknown";
#endif
}

Result<std::string> randomHex(Platform& platform, std::size_t n) {
    std::string bytes(n, '\0');
    // The string itself is the buffer filled; on failure no partial text comes out.
    if (auto s = platform.randomBytes(std::as_writable_bytes(std::span(bytes))); !s) {
        return std::unexpected(s.error());
    }
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * n);
    // Unsigned, so that 0xAF splits into 10 and 15, "af".
    for (unsigned char c : bytes) {
        out += hex[c >> 4];
        out += hex[c & 0xF];
    }
    return out;
}

}  // namespace vesk
