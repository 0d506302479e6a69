#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "pack/directory.hpp"
#include "pack/file_list.hpp"

namespace vesk::pack {

// The folders on the way from a scanned folder down to the one in use, each opened through the
// one above it: a tree may go deeper than the longest path the system takes, and a link swapped
// in for any folder on the way is refused rather than followed. However deep the tree, only a
// few folders stay open; one that was closed is opened again from the nearest open one above it
// when it is needed.
class FolderChain {
  public:
    // `root` is opened as it is given, a link to it followed; `names` gives the paths that error
    // texts show.
    FolderChain(std::string root, const FileList& names) : root_(std::move(root)), names_(names) {}
    // The folder the files of `names` lie in.
    explicit FolderChain(const FileList& names);

    // The folder `rel` ("/"-separated below the root; "" is the root itself), open. An error
    // names the folder by its path: "open <path>: <reason>".
    Result<Directory*> folder(std::string_view rel);
    // Opens the file `rel` for reading, as io::openRead does; errors name the file by its path.
    Result<io::OpenedFile> openFile(std::string_view rel);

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

    std::string root_;
    const FileList& names_;
    std::string rel_;            // the path of the deepest level held
    std::vector<Level> levels_;  // levels_[0] is the root, once opened
    std::size_t open_ = 0;
    std::string name_, path_;  // buffers
};

}  // namespace vesk::pack
