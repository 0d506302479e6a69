#include "update/swap.hpp"

#include <cerrno>
#include <system_error>

#include <unistd.h>

namespace vesk::update {

namespace {

Error renameError(const std::filesystem::path& from, const std::filesystem::path& to,
                  const std::error_code& ec) {
    return Error("cannot rename " + from.string() + " to " + to.string() + ": " + ec.message());
}

}  // namespace

// The new file takes the executable's name in one rename, so that there is a program under that
// name at every moment, whenever the run is killed. The previous one is kept as ".old" by a
// second name made before (a hard link; a copy where the file system has none).
Status swap(const std::filesystem::path& executable, const std::filesystem::path& newFile) {
    std::filesystem::path old = oldPath(executable);
    std::error_code ec;
    std::filesystem::remove(old, ec);
    if (::link(executable.c_str(), old.c_str()) != 0) {
        ec = std::error_code(errno, std::generic_category());
        std::error_code copied;
        if (ec == std::errc::no_such_file_or_directory ||
            !std::filesystem::copy_file(executable, old, copied)) {
            return fail(renameError(executable, old, ec));
        }
    }
    if (std::filesystem::rename(newFile, executable, ec); ec) {
        Error failed = renameError(newFile, executable, ec);
        std::error_code ignored;
        std::filesystem::remove(old, ignored);
        return fail(failed);
    }
    return {};
}

}  // namespace vesk::update
