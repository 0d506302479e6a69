/*
 * Formats by measuring the text first and then writing into a string of that size; padding counts
 * code points, not bytes.
 */
#include "base/format.hpp"

#include <cstdarg>
#include <cstdio>

#include "base/unicode.hpp"

namespace vesk {

std::string format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    // The measuring pass uses up `args`, so the writing pass needs a copy made before it.
    va_list again;
    va_copy(again, args);
    int n = std::vsnprintf(nullptr, 0, fmt, args);
    va_end(args);
    std::string out;
    if (n > 0) {
        out.resize(static_cast<std::size_t>(n));
        std::vsnprintf(out.data(), out.size() + 1, fmt, again);
    }
    va_end(again);
    return out;
}

std::string padRight(std::string_view text, std::size_t width) {
    std::string out(text);
    std::size_t count = codePointCount(text);
    if (count < width) out.append(width - count, ' ');
    return out;
}

}  // namespace vesk
