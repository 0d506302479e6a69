#include "file_lock.hpp"

namespace vesk::testing {

// Locks here are advisory: any program may still open the file.
std::unique_ptr<FileLock> lockFile(const std::filesystem::path&) {
    return nullptr;
}

}  // namespace vesk::testing
