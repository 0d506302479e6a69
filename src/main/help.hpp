#pragma once

#include <string_view>

namespace vesk::entry {

// The text that `vesk help` prints.
std::string_view helpText();

}  // namespace vesk::entry
