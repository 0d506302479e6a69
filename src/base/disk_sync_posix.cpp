/*
 * Syncs a stream in two steps, stdio buffer to kernel and kernel to disk, and reports the first
 * one that fails.
 */
#include "base/disk_sync.hpp"

#include <cctype>
#include <cerrno>
#include <system_error>

#include <unistd.h>

namespace vesk {

Status syncToDisk(std::FILE* file, const std::filesystem::path& path) {
    int code = 0;
    // fsync knows only what the kernel has been given, so the flush must come first.
    if (std::fflush(file) != 0) {
        code = errno;
    } else {
        while (::fsync(::fileno(file)) != 0) {
            if (errno == EINTR) continue;
            code = errno;
            break;
        }
    }
    if (code == 0) return {};
    std::string reason = std::generic_category().message(code);
    if (!reason.empty())
        reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
    return fail("sync " + path.string() + ": " + reason);
}

}  // namespace vesk
