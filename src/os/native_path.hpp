#pragma once

#include <string>
#include <string_view>

namespace vesk::os {

// Appends a "/"-separated relative path to `out` with this system's separators.
void appendNative(std::string& out, std::string_view rel);

// What goes in front of a relative path below `root` to reach it: the folder, cleaned, with a
// separator after it ("" for the current folder).
std::string nativePrefix(std::string_view root);

// `prefix` (from nativePrefix) and the "/"-separated `rel` joined into `out`.
inline void joinNative(std::string& out, std::string_view prefix, std::string_view rel) {
    out.assign(prefix);
    appendNative(out, rel);
}

}  // namespace vesk::os
