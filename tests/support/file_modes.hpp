#pragma once

#include <filesystem>
#include <optional>

namespace vesk::testing {

// The permission bits of a file (e.g. 0600); none where the system keeps access in lists instead
// (Windows), so that a test checks them only where they mean something.
std::optional<unsigned> modeBits(const std::filesystem::path& path);

// Makes a symbolic link at `link`. False where this process may not make one (Windows without
// the right to, wine), so that a test can leave those cases out; any other failure throws.
bool makeSymlink(const std::filesystem::path& target, const std::filesystem::path& link);

}  // namespace vesk::testing
