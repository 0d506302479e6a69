#include "update/download_file.hpp"

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk::update {

namespace {

Error systemError(const std::filesystem::path& path, int code) {
    return Error(path.string() + ": " + std::generic_category().message(code));
}

}  // namespace

std::expected<DownloadFile, std::error_code> DownloadFile::create(
    const std::filesystem::path& folder, std::string_view prefix) {
    std::string pattern = (folder / (std::string(prefix) + "XXXXXX")).string();
#if defined(__linux__)
    int fd = mkostemp(pattern.data(), O_CLOEXEC);
#else
    int fd = mkstemp(pattern.data());
#endif
    if (fd < 0) return std::unexpected(std::error_code(errno, std::generic_category()));
    return DownloadFile(pattern, fd);
}

DownloadFile::DownloadFile(DownloadFile&& other) noexcept
    : path_(std::move(other.path_)), fd_(other.fd_), kept_(other.kept_) {
    other.fd_ = -1;
    other.kept_ = true;
}

DownloadFile::~DownloadFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
    if (!kept_) {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
}

Status DownloadFile::write(const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd_, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(systemError(path_, errno));
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return {};
}

Status DownloadFile::close() {
    int fd = fd_;
    fd_ = -1;
    // The file is about to take the executable's place: it must be whole on the disk first.
    bool ok = ::fsync(fd) == 0;
    int code = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        code = errno;
    }
    if (!ok) return std::unexpected(systemError(path_, code));
    return {};
}

Status DownloadFile::makeExecutable() {
    if (::chmod(path_.c_str(), 0755) != 0) return std::unexpected(systemError(path_, errno));
    return {};
}

}  // namespace vesk::update
