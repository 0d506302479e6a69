#pragma once

#include <string_view>

namespace vesk::commands {

// The commit's first 7 bytes, or the whole commit when it is no longer.
std::string_view shortCommit(std::string_view commit);

}  // namespace vesk::commands
