/*
 * Builds and removes folder trees too deep for any single path, by working relative to an open
 * folder descriptor. Building walks down, holding the current folder and closing the one above.
 * Removal works from the folder that holds the tree, lifting subfolders up to it until each folder
 * is empty.
 */
#include "deep_folders.hpp"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk::testing {
namespace {

[[noreturn]] void failed(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

// Refuses a symbolic link as the last part of `name`, so a walk can't leave the tree through one.
int openFolder(int at, const char* name) {
    int fd = openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) failed(std::string("open ") + name);
    return fd;
}

// Goes one folder down from `fd` (which it closes), making the folder if it is not there.
int down(int fd, const std::string& name) {
    // A folder that is already there is fine, which lets several files share the upper part of a
    // path.
    if (mkdirat(fd, name.c_str(), 0755) != 0 && errno != EEXIST) failed("mkdir " + name);
    int next = openFolder(fd, name.c_str());
    close(fd);
    return next;
}

void writeIn(int fd, const std::string& file, const std::string& content) {
    int out = openat(fd, file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) failed("create " + file);
    // A short write counts as a failure too.
    if (write(out, content.data(), content.size()) != static_cast<ssize_t>(content.size()))
        failed("write " + file);
    close(out);
}

}  // namespace

std::string makeDeepFolders(const std::filesystem::path& base, std::size_t depth,
                            const std::string& name, const std::string& file,
                            const std::string& content) {
    std::string rel;
    // Depth 3 with the name "d" gives "d/d/d".
    for (std::size_t i = 0; i < depth; ++i) rel += (i == 0 ? "" : "/") + name;
    writeDeep(base, rel, file, content);
    return rel + "/" + file;
}

void writeDeep(const std::filesystem::path& base, const std::string& rel, const std::string& file,
               const std::string& content) {
    std::filesystem::create_directories(base);
    int fd = openFolder(AT_FDCWD, base.c_str());
    // For "a/bc" the first round takes "a" and moves `at` to 2, the second takes "bc" and moves it
    // to 5, past the end.
    for (std::size_t at = 0; at < rel.size();) {
        std::size_t end = rel.find('/', at);
        if (end == std::string::npos) end = rel.size();
        fd = down(fd, rel.substr(at, end - at));
        at = end + 1;
    }
    writeIn(fd, file, content);
    close(fd);
}

void removeDeep(const std::filesystem::path& path) {
    // Each folder's subfolders are first moved up beside it, so that every folder is removed
    // from the top and nothing needs a path or a descriptor per level.
    int top = open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // With no parent folder to open there is nothing to remove, so this returns quietly.
    if (top < 0) return;
    std::vector<std::string> pending{path.filename().string()};
    // Never reset during a removal, so no two folders set aside get the same name.
    std::size_t moved = 0;
    while (!pending.empty()) {
        std::string name = pending.back();
        pending.pop_back();
        int fd = openat(top, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            // What can't be opened as a folder, such as a plain file or a symbolic link, is
            // unlinked itself; a link's target is left alone.
            unlinkat(top, name.c_str(), 0);
            continue;
        }
        DIR* dir = fdopendir(fd);
        // The names are gathered first, so the folder isn't changed while it is being read.
        std::vector<std::pair<std::string, bool>> entries;
        while (dirent* e = readdir(dir)) {
            if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
            struct stat st {};
            fstatat(dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW);
            entries.emplace_back(e->d_name, S_ISDIR(st.st_mode));
        }
        for (const auto& [entry, folder] : entries) {
            if (!folder) {
                unlinkat(dirfd(dir), entry.c_str(), 0);
                continue;
            }
            // For a tree "t" holding "a/b", "a" becomes "t.removing.0" beside "t", and later "b"
            // becomes "t.removing.1".
            std::string aside = path.filename().string() + ".removing." + std::to_string(moved++);
            if (renameat(dirfd(dir), entry.c_str(), top, aside.c_str()) == 0)
                pending.push_back(aside);
        }
        // Closes `fd` as well, which the stream took over, so it has to come after the last use of
        // `dirfd(dir)`.
        closedir(dir);
        unlinkat(top, name.c_str(), AT_REMOVEDIR);
    }
    close(top);
}

}  // namespace vesk::testing
