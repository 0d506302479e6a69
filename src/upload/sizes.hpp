#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vesk::upload {

// A file, or a folder written with a "/" at its end, and the bytes it adds to the upload.
struct SizedPath {
    std::string path;
    std::int64_t size = 0;

    bool operator==(const SizedPath&) const = default;
};

// Finds the largest kept files and folders from the scan's list, one file at a time: a folder
// counts the kept files anywhere below it. Only the `limit` largest files are kept as they come.
class SizeTally {
  public:
    explicit SizeTally(std::size_t limit) : limit_(limit) {}

    // A kept file by its "/"-separated path below the scanned folder.
    void add(std::string_view rel, std::int64_t size);

    // Largest first; equal sizes in ascending path order.
    std::vector<SizedPath> largestFiles() const;
    std::vector<SizedPath> largestFolders() const;

  private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const {
            return std::hash<std::string_view>{}(s);
        }
    };

    std::size_t limit_;
    std::vector<SizedPath> files_;  // a heap with the least of the kept ones on top
    std::unordered_map<std::string, std::int64_t, Hash, std::equal_to<>> folders_;
};

// The entries as lines: each size right-aligned in a column as wide as the widest, two spaces,
// the path without control characters.
std::string sizeTable(const std::vector<SizedPath>& entries);

}  // namespace vesk::upload
