#pragma once

#include <string>
#include <string_view>

namespace vesk {

// The text in double quotes with Go's escapes (the %q of the messages): quotes, backslashes,
// control and unprintable characters, and bytes that are not UTF-8.
std::string quote(std::string_view text);

// A name from the disk (a file's name or path) as it is shown: as it is, or quoted as above when
// it holds anything that would not show as itself, such as a line feed, a tab, a control or
// format character (a bidirectional override) or bytes that are not UTF-8, so that no name can
// break a line, reorder what follows it or pass for another. A name that begins with a double
// quote is quoted too, so that a quoted name is always told from a plain one.
std::string shownName(std::string_view name);

// The text without characters that could disturb a terminal: code points 0-31 but tab and line
// feed, 127, and 128-159. Used on every text that came from the service before it is shown.
std::string printable(std::string_view text);

}  // namespace vesk
