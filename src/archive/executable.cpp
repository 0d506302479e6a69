/*
 * Takes the execute flag as final and, on systems without execute bits, falls back to the first
 * two bytes, so the costlier look at content comes last.
 */
#include "archive/executable.hpp"

#include "os/file_io.hpp"

namespace vesk::archive {

bool executableByContent() {
    return !os::kExecuteBits;
}

bool packedExecutable(const scan::File& f, int fd) {
    if (f.Exec) return true;
    if (!executableByContent() || f.Size < 2) return false;
    return os::beginsWith(fd, "#!");
}

bool packedExecutable(const scan::FileList& files, const scan::File& f) {
    if (f.Exec) return true;
    if (!executableByContent() || f.Size < 2) return false;
    auto file = os::openRead(files.abs(f.Rel));
    // A file that cannot be opened counts as not executable, with no error raised.
    if (!file) return false;
    bool script = os::beginsWith(file->fd, "#!");
    os::closeFd(file->fd);
    return script;
}

}  // namespace vesk::archive
