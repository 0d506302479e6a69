#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "os/directory.hpp"

namespace vesk::os {

// The folders on the way from a scanned folder down to the one in use, each opened through the
// one above it: a tree may go deeper than the longest path the system takes, and a link swapped
// in for any folder on the way is refused rather than followed. However deep the tree, only a
// few folders stay open; one that was closed is opened again from the nearest open one above it
// when it is needed.
class FolderChain {
  public:
    // `root` is opened as it is given, a link to it followed ("" is the current folder); error
    // texts name what is below it by the root's path cleaned, as the scan lists them.
    explicit FolderChain(std::string root);

    // The folder `rel` ("/"-separated below the root; "" is the root itself), open. An error
    // names the folder by its path: "open <path>: <reason>".
    Result<Directory*> folder(std::string_view rel);
    // Opens the file `rel` for reading, as os::openRead does; errors name the file by its path.
    Result<os::OpenedFile> openFile(std::string_view rel);

    // How many folders are open at most.
    static constexpr std::size_t kOpenAtMost = 8;

  private:
    struct Level {
        std::size_t end;  // the length of the level's path within rel_
        std::optional<Directory> dir;
    };

    // Opens the folders that lead to `rel` below the open root: 0, or the system's error code.
    int reach(std::string_view rel);
    // Opens level `i` through level `i - 1`, which is open: 0, or the system's error code.
    int openLevel(std::size_t i);
    // Closes the highest open levels but the root and level `keep` while too many are open.
    void closeSome(std::size_t keep);

    // The path that error texts show for `rel`.
    std::string pathOf(std::string_view rel) const;

    std::string root_;
    std::string prefix_;         // what goes in front of a relative path in error texts
    std::string rel_;            // the path of the deepest level held
    std::vector<Level> levels_;  // levels_[0] is the root, once opened
    std::size_t open_ = 0;
    std::string name_, path_;  // buffers
};

}  // namespace vesk::os
