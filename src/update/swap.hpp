#pragma once

#include <filesystem>

#include "base/error.hpp"

namespace vesk::update {

// Puts `newFile` in the place of `executable`, keeping the previous program as `executable`.old.
// When the second step fails the previous program is put back.
Status swap(const std::filesystem::path& executable, const std::filesystem::path& newFile);

// `executable` with ".old" appended to its name.
std::filesystem::path oldPath(const std::filesystem::path& executable);

}  // namespace vesk::update
