/*
 * Holds a file through one open descriptor with an flock on it, from create or take until the
 * object is closed or destroyed. Both factories can lock only after opening, so they check
 * afterwards that the path still leads to the locked file and give up if it does not. Writes move
 * the descriptor's position while reads pass their own offsets, so a read does not disturb where
 * the next write goes. A moved-from object holds -1, which close passes over.
 */
#include "base/fd_lock_posix.hpp"
#include "base/held_file.hpp"

#include <cctype>
#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk {

namespace {

std::string reason(int code) {
    std::string text = std::generic_category().message(code);
    if (!text.empty())
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

Error systemError(const char* op, const std::filesystem::path& path, int code) {
    return Error(std::string(op) + " " + path.string() + ": " + reason(code));
}

}  // namespace

// With LOCK_NB a lock held elsewhere fails with an error other than EINTR, so the loop ends at
// once and gives false.
bool lockFd(int fd, int how) {
    int rc;
    while ((rc = ::flock(fd, how)) != 0 && errno == EINTR) {
    }
    return rc == 0;
}

// Device and inode together identify a file. lstat looks at the name itself, so a link put in its
// place does not count as the same file.
bool stillNamed(int fd, const std::filesystem::path& path) {
    struct stat open {
    }, named{};
    return ::fstat(fd, &open) == 0 && ::lstat(path.c_str(), &named) == 0 &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

std::expected<HeldFile, std::error_code> HeldFile::create(const std::filesystem::path& path) {
    int fd;
    while ((fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600)) <
               0 &&
           errno == EINTR) {
    }
    if (fd < 0) return std::unexpected(std::error_code(errno, std::generic_category()));
    // Until the lock is taken, a run clearing leftovers may take the new, empty file for one and
    // remove it: then the name is no longer this file's, and the caller picks another.
    if (!lockFd(fd, LOCK_EX) || !stillNamed(fd, path)) {
        ::close(fd);
        return std::unexpected(std::make_error_code(std::errc::file_exists));
    }
    return HeldFile(path, fd);
}

std::optional<HeldFile> HeldFile::take(const std::filesystem::path& path) {
    int fd;
    // O_NONBLOCK keeps the open from waiting on a FIFO without a writer, and O_NOCTTY keeps a
    // terminal from becoming the controlling one; the S_ISREG check then turns both away.
    while ((fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY)) <
               0 &&
           errno == EINTR) {
    }
    if (fd < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !lockFd(fd, LOCK_EX | LOCK_NB) ||
        !stillNamed(fd, path)) {
        ::close(fd);
        return std::nullopt;
    }
    return HeldFile(path, fd);
}

HeldFile::HeldFile(HeldFile&& other) noexcept
    : path_(std::move(other.path_)), handle_(other.handle_) {
    other.handle_ = -1;
}

HeldFile& HeldFile::operator=(HeldFile&& other) noexcept {
    if (this != &other) {
        // Closing drops the hold on the old file, so a self-move must not get this far.
        close();
        path_ = std::move(other.path_);
        handle_ = other.handle_;
        other.handle_ = -1;
    }
    return *this;
}

HeldFile::~HeldFile() {
    close();
}

void HeldFile::close() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
    handle_ = -1;
}

Status HeldFile::write(std::string_view data) {
    int fd = static_cast<int>(handle_);
    while (!data.empty()) {
        // A write may take fewer bytes than offered: if 3000 of 5000 go through, the next round
        // offers the remaining 2000.
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(systemError("write", path_, errno));
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

Status HeldFile::sync() {
    while (::fsync(static_cast<int>(handle_)) != 0) {
        if (errno != EINTR) return fail(systemError("sync", path_, errno));
    }
    return {};
}

Result<std::string> HeldFile::read(std::size_t limit) {
    int fd = static_cast<int>(handle_);
    std::string out;
    char buffer[4096];
    for (off_t at = 0;;) {
        ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(systemError("read", path_, errno));
        }
        if (n == 0) return out;
        // Checked before appending, so exactly `limit` bytes still pass: with a limit of 5000,
        // pieces of 4096 and 904 fit, and one byte more fails.
        if (out.size() + static_cast<std::size_t>(n) > limit) {
            return fail(
                Error("read " + path_.string() + ": larger than the limit", ErrorKind::TooLarge));
        }
        out.append(buffer, static_cast<std::size_t>(n));
        at += n;
    }
}

Status HeldFile::moveTo(const std::filesystem::path& target) {
    if (::rename(path_.c_str(), target.c_str()) != 0) {
        return fail("rename " + path_.string() + " " + target.string() + ": " + reason(errno));
    }
    // The lock belongs to the open file and survives the rename; the stored path must follow, or
    // remove would unlink the old name.
    path_ = target;
    return {};
}

Status HeldFile::remove() {
    if (::unlink(path_.c_str()) != 0) return fail(systemError("remove", path_, errno));
    return {};
}

Result<bool> makeOwnerFolder(const std::filesystem::path& path) {
    if (::mkdir(path.c_str(), 0700) == 0) return true;
    if (errno == EEXIST) return false;
    return fail(systemError("mkdir", path, errno));
}

}  // namespace vesk
