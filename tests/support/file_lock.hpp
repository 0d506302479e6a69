#pragma once

#include <filesystem>
#include <memory>

namespace vesk::testing {

// Holds a file open the way another program that shares it with nobody does (an open database,
// a document in an editor), until the returned object goes. None where the system keeps no such
// locks (Linux), so that a test can leave the case out.
class FileLock {
  public:
    virtual ~FileLock() = default;
};
std::unique_ptr<FileLock> lockFile(const std::filesystem::path& path);

}  // namespace vesk::testing
