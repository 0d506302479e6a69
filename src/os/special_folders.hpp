#pragma once

#include <filesystem>
#include <optional>

#include "base/platform.hpp"

namespace vesk::os {

// The user's home folder as the system names it: $HOME on Linux, the profile folder on Windows;
// nothing when the system does not tell.
std::optional<std::filesystem::path> homeFolder(const Platform& platform);

// Whether `folder` is the top of a file system, whose parent is itself: "/" on Linux; a drive's
// root ("C:\") or a share's ("\\server\share\") on Windows.
bool isFileSystemRoot(const std::filesystem::path& folder);

// Whether both paths lead to one folder, however each is spelled (links, letter case, "..");
// false when either cannot be looked at.
bool sameFolder(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace vesk::os
