#pragma once

#include <string>
#include <string_view>

namespace vesk::pack {

// Appends a "/"-separated relative path to `out` with this system's separators.
void appendNative(std::string& out, std::string_view rel);

}  // namespace vesk::pack
