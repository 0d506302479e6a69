#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

// Trees deeper than the longest path the system takes: made and removed one folder at a time,
// through the folder above, as no path-based call can reach their bottom.
namespace vesk::testing {

// Makes `depth` folders named `name`, each inside the one before, starting in `base`; then the
// file `file` holding `content` in the deepest one. Returns the "/"-separated path of that file
// relative to `base`.
std::string makeDeepFolders(const std::filesystem::path& base, std::size_t depth,
                            const std::string& name, const std::string& file,
                            const std::string& content);

// Writes `file` holding `content` in the folder `rel` ("/"-separated, however long) below `base`,
// making the folders on the way.
void writeDeep(const std::filesystem::path& base, const std::string& rel, const std::string& file,
               const std::string& content);

// Removes `path` and everything below it, however deep, holding few descriptors.
void removeDeep(const std::filesystem::path& path);

// Removes a deep tree when the test ends, before the sandbox that holds it is removed.
class DeepTree {
  public:
    explicit DeepTree(std::filesystem::path path) : path_(std::move(path)) {}
    ~DeepTree() { removeDeep(path_); }
    DeepTree(const DeepTree&) = delete;
    DeepTree& operator=(const DeepTree&) = delete;

  private:
    std::filesystem::path path_;
};

}  // namespace vesk::testing
