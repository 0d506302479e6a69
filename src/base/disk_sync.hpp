#pragma once

#include <cstdio>
#include <filesystem>

#include "base/error.hpp"

namespace vesk {

// Writes what `file` holds through to the disk, so that a rename that follows can never put an
// empty or partial file in place after a crash. `path` is for the error text.
Status syncToDisk(std::FILE* file, const std::filesystem::path& path);

}  // namespace vesk
