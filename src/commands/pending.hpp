#pragma once

#include <string>
#include <string_view>

#include "base/error.hpp"

namespace vesk::commands {

// The answer of a command that this build does not have yet.
inline Status notBuilt(std::string_view command) {
    return fail("vesk " + std::string(command) + " is not available in this build yet");
}

}  // namespace vesk::commands
