/*
 * Writes the state over the old content in place, refusing anything but a regular file.
 */
#include "update/update_state.hpp"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk::update {

Status writeState(const std::filesystem::path& path, std::string_view text) {
    // Never waits for a reader of a named pipe put in the state's place.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0) return fail(path.string() + ": " + std::generic_category().message(errno));
    struct stat st {};
    // Opening without blocking can still succeed on a device, or on a pipe that has a reader; both
    // are turned away here.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(path.string() + ": not a regular file");
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::size_t done = 0;
    while (done < text.size()) {
        // One write may take fewer bytes than offered, so the loop goes on from done; an
        // interrupted call is simply repeated.
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Kept before close, which may overwrite errno.
            int code = errno;
            ::close(fd);
            return fail(path.string() + ": " + std::generic_category().message(code));
        }
        done += static_cast<std::size_t>(n);
    }
    // Some file systems report a failed write only on close.
    if (::close(fd) != 0)
        return fail(path.string() + ": " + std::generic_category().message(errno));
    return {};
}

}  // namespace vesk::update
