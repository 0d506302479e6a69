#pragma once

#include <string>
#include <string_view>

namespace vesk {

// The text in double quotes with Go's escapes (the %q of the messages): quotes, backslashes,
// control and unprintable characters, and bytes that are not UTF-8.
std::string quote(std::string_view text);

// The text without characters that could disturb a terminal: code points 0-31 but tab and line
// feed, 127, and 128-159. Used on every text that came from the service before it is shown.
std::string printable(std::string_view text);

}  // namespace vesk
