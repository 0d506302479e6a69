/*
 * Flushes the stdio buffer first, since _commit writes through only what the system has already
 * been handed.
 */
#include "base/disk_sync.hpp"

#include <cerrno>
#include <system_error>

#include <io.h>

namespace vesk {

Status syncToDisk(std::FILE* file, const std::filesystem::path& path) {
    if (std::fflush(file) == 0 && _commit(_fileno(file)) == 0) return {};
    return fail("sync " + path.string() + ": " + std::generic_category().message(errno));
}

}  // namespace vesk
