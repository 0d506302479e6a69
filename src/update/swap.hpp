#pragma once

#include <filesystem>

#include "base/error.hpp"

namespace vesk::update {

// Puts `newFile` in the place of `executable`, keeping the previous program as `executable`.old.
// When the new file cannot move in, the previous program stays (or is put back) in its place.
Status swap(const std::filesystem::path& executable, const std::filesystem::path& newFile);

// Puts the previous program back in the place of `executable` when a swap that was cut short
// (Windows moves the running program aside first) left no program under that name.
void restoreMissing(const std::filesystem::path& executable);

// `executable` with ".old" appended to its name.
std::filesystem::path oldPath(const std::filesystem::path& executable);

}  // namespace vesk::update
