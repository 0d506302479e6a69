/*
 * Decides which files the archive marks executable: the scanned bit settles it, and a leading "#!"
 * counts only where the system keeps no such bits.
 */
#include "pack/executable.hpp"

#include "pack/file_io.hpp"

namespace vesk::pack {

bool executableByContent() {
    return !io::kExecuteBits;
}

bool packedExecutable(const File& f, int fd) {
    if (f.Exec) return true;
    if (!executableByContent() || f.Size < 2) return false;
    return io::beginsWith(fd, "#!");
}

bool packedExecutable(const FileList& files, const File& f) {
    if (f.Exec) return true;
    if (!executableByContent() || f.Size < 2) return false;
    auto file = io::openRead(files.abs(f.Rel));
    // A file that cannot be opened shows as not executable.
    if (!file) return false;
    bool script = io::beginsWith(file->fd, "#!");
    io::closeFd(file->fd);
    return script;
}

}  // namespace vesk::pack
