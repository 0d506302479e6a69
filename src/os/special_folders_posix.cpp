#include "os/special_folders.hpp"

#include <sys/stat.h>

#include <string>

namespace vesk::os {

namespace {

// The folder's identity on this computer, links followed.
std::optional<std::pair<dev_t, ino_t>> identity(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
    return std::pair{st.st_dev, st.st_ino};
}

}  // namespace

std::optional<std::filesystem::path> homeFolder(const Platform& platform) {
    // $HOME alone: a lookup in the user database could load a name-service module, which the
    // static release must not do.
    const std::string home = platform.getenv("HOME");
    if (home.empty()) return std::nullopt;
    return utf8Path(home);
}

bool isFileSystemRoot(const std::filesystem::path& folder) {
    return !folder.empty() && sameFolder(folder, folder / "..");
}

bool sameFolder(const std::filesystem::path& a, const std::filesystem::path& b) {
    auto x = identity(a);
    return x && x == identity(b);
}

}  // namespace vesk::os
