/*
 * Reads permission bits and makes symbolic links through the POSIX file system.
 */
#include "file_modes.hpp"

#include <sys/stat.h>

namespace vesk::testing {

std::optional<unsigned> modeBits(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    // Drops the file type: 0100600 becomes 0600.
    return st.st_mode & 07777;
}

bool makeSymlink(const std::filesystem::path& target, const std::filesystem::path& link) {
    std::filesystem::create_symlink(target, link);
    return true;
}

}  // namespace vesk::testing
