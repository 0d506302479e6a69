#include "update/download_file.hpp"

#include <cerrno>
#include <random>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/fd_lock_posix.hpp"

namespace vesk::update {

namespace {

Error systemError(const std::filesystem::path& path, int code) {
    return Error(path.string() + ": " + std::generic_category().message(code));
}

std::error_code lastError() {
    return std::error_code(errno, std::generic_category());
}

// The prefix and six random letters or digits.
std::filesystem::path randomName(const std::filesystem::path& folder, const std::string& prefix) {
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    std::string name = prefix;
    for (int i = 0; i < 6; ++i) name += letters[random() % 36];
    return folder / name;
}

// Gives the unnamed file `fd` a new name in `folder`; the name on success, empty with errno set
// when it cannot.
std::filesystem::path link(int fd, const std::filesystem::path& folder, const std::string& prefix) {
#if defined(O_TMPFILE)
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::filesystem::path name = randomName(folder, prefix);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
            ::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) {
            return name;
        }
        if (errno != EEXIST) return {};
    }
    errno = EEXIST;
#else
    (void)fd;
    (void)folder;
    (void)prefix;
    errno = ENOTSUP;
#endif
    return {};
}

}  // namespace

std::expected<DownloadFile, std::error_code> DownloadFile::create(
    const std::filesystem::path& folder, std::string_view prefix) {
    std::string start(prefix);
#if defined(O_TMPFILE)
    int unnamed = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (unnamed >= 0) return DownloadFile(folder, start, {}, unnamed);
    // A file system without unnamed files says so in one of these ways; any other error is the
    // folder's (no permission, no space) and is the answer.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOSYS)
        return std::unexpected(lastError());
#endif
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::filesystem::path name = randomName(folder, start);
        int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return std::unexpected(lastError());
        }
        // Held before anyone clearing leftovers can take it; if one took the new, empty file
        // for a leftover in between, its name is gone and another is picked.
        if (lockFd(fd, LOCK_EX) && stillNamed(fd, name))
            return DownloadFile(folder, start, name, fd);
        ::close(fd);
    }
    return std::unexpected(std::make_error_code(std::errc::file_exists));
}

DownloadFile::DownloadFile(DownloadFile&& other) noexcept
    : folder_(std::move(other.folder_)),
      prefix_(std::move(other.prefix_)),
      path_(std::move(other.path_)),
      fd_(other.fd_),
      kept_(other.kept_) {
    other.fd_ = -1;
    other.kept_ = true;
}

DownloadFile::~DownloadFile() {
    if (!kept_ && !path_.empty()) ::unlink(path_.c_str());
    if (fd_ >= 0) ::close(fd_);
}

Status DownloadFile::write(const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd_, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(systemError(path_.empty() ? folder_ : path_, errno));
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return {};
}

// The file is about to take the executable's place: it must be whole on the disk first.
Status DownloadFile::sync() {
    while (::fsync(fd_) != 0) {
        if (errno != EINTR)
            return std::unexpected(systemError(path_.empty() ? folder_ : path_, errno));
    }
    return {};
}

Status DownloadFile::publish() {
    if (::fchmod(fd_, 0755) != 0)
        return std::unexpected(systemError(path_.empty() ? folder_ : path_, errno));
    if (!path_.empty()) return {};
    // Held before it has a name, so that no other run takes it for a leftover.
    if (!lockFd(fd_, LOCK_EX)) return std::unexpected(systemError(folder_, errno));
    std::filesystem::path name = link(fd_, folder_, prefix_);
    if (name.empty()) return std::unexpected(systemError(folder_, errno));
    path_ = std::move(name);
    return {};
}

}  // namespace vesk::update
