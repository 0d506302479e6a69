#pragma once

#include <string>
#include <string_view>

namespace vesk {

// printf-style formatting into a string (the message formats are printf's: %s, %d, %-28s).
[[gnu::format(gnu_printf, 1, 2)]] std::string format(const char* fmt, ...);

// `text` padded with spaces on the right to `width` code points; longer texts are not cut.
std::string padRight(std::string_view text, std::size_t width);

}  // namespace vesk
