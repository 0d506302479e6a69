#pragma once

#include <string_view>

namespace vesk::update {

// How a user whose program lies in a folder only an administrator may write to gets the update
// in, in this system's terms.
std::string_view adminHint();

}  // namespace vesk::update
