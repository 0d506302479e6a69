#pragma once

#include <filesystem>

// The locks by which runs tell the temporary files they are writing from those that killed runs
// left: shared by the session's save and the self-update's download.
namespace vesk {

// flock(2) on `fd` with `how` (LOCK_EX, LOCK_NB, ...), taken again when a signal cuts it short.
bool lockFd(int fd, int how);

// Whether `path` still names the file open as `fd`: another run may have removed or renamed it
// between the opening and the lock.
bool stillNamed(int fd, const std::filesystem::path& path);

}  // namespace vesk
