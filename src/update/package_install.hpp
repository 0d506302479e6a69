#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/context.hpp"

namespace vesk::update {

// When a package manager installed the program at `executable` (its path with links resolved),
// the command that updates it, as the package put it beside the program: then updates are left
// to that package manager. The command may be empty when the package named none. Nothing when
// the program was copied or installed by a script, and updates itself.
std::optional<std::string> packageUpdateCommand(const std::filesystem::path& executable);

// The advice for a vesk that updates itself.
inline constexpr std::string_view kSelfUpdate = "run vesk update";

// What the user runs to update this vesk: "run vesk update", or the package manager's command
// where a package installed it.
std::string updateAdvice(Context& ctx);

}  // namespace vesk::update
