#include "update/update_state.hpp"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace vesk::update {

Status writeState(const std::filesystem::path& path, std::string_view text) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return fail(path.string() + ": " + std::generic_category().message(errno));
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            int code = errno;
            ::close(fd);
            return fail(path.string() + ": " + std::generic_category().message(code));
        }
        done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0)
        return fail(path.string() + ": " + std::generic_category().message(errno));
    return {};
}

}  // namespace vesk::update
