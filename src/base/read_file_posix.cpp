/*
 * Opens files on POSIX systems so that a regular file is all that comes out, and reads them. Both
 * ways of opening meet in openIn, which opens the descriptor first and then asks fstat about that
 * same descriptor, so the check and the later reads concern one file even if the name is given to
 * another in between. The size and times from that one fstat become the stamp. The object owns its
 * descriptor until release hands it over.
 */
#include "base/read_file.hpp"

#include <cctype>
#include <cerrno>
#include <system_error>

#include "base/quote.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk {

namespace {

// Lowers the first letter so that the reason reads on after the colon: "Permission denied" becomes
// "permission denied".
std::string reason(int code) {
    std::string text = std::generic_category().message(code);
    if (!text.empty())
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

Error systemError(const char* op, const std::string& path, int code) {
    return Error(std::string(op) + " " + shownName(path) + ": " + reason(code),
                 systemErrorKind(std::error_code(code, std::generic_category())));
}

FileStamp stampOf(const struct stat& st) {
    // Both times are whole nanoseconds since the epoch: 2 s and 5 ns give 2000000005.
    constexpr std::int64_t kNano = 1000000000;
    return {static_cast<std::int64_t>(st.st_size),
            static_cast<std::int64_t>(st.st_mtim.tv_sec) * kNano + st.st_mtim.tv_nsec,
            static_cast<std::int64_t>(st.st_ctim.tv_sec) * kNano + st.st_ctim.tv_nsec};
}

// What a file that is not a regular one is, in the words of an error text.
const char* whatItIs(mode_t mode) {
    if (S_ISLNK(mode)) return "a symbolic link";
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return "a special file";
}

Error notRegular(const std::string& path, mode_t mode) {
    return Error("open " + shownName(path) + ": " + whatItIs(mode) + ", not a regular file",
                 ErrorKind::NotRegularFile);
}

}  // namespace

Result<ReadFile> ReadFile::open(const std::filesystem::path& path, Links links) {
    // AT_FDCWD makes a relative path start at the working directory, as a plain open would.
    return openIn(AT_FDCWD, path.c_str(), path.string(), links);
}

Result<ReadFile> ReadFile::openIn(int folder, const char* name, std::string path, Links links) {
    // Without O_NONBLOCK, opening a named pipe waits for a writer that may never come.
    int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    if (links == Links::Refuse) flags |= O_NOFOLLOW;
    int fd;
    while ((fd = ::openat(folder, name, flags)) < 0 && errno == EINTR) {
    }
    if (fd < 0) {
        // Kept now, because the fstatat below may overwrite errno.
        int code = errno;
        struct stat st {};
        // O_NOFOLLOW reports a link as a loop of links; say what it really is.
        if (code == ELOOP && links == Links::Refuse &&
            ::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
            return fail(notRegular(path, st.st_mode));
        }
        return fail(systemError("open", path, code));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // Taken before close, which may set errno itself.
        int code = errno;
        ::close(fd);
        return fail(systemError("stat", path, code));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(notRegular(path, st.st_mode));
    }
    // Reads of a regular file never wait anyway; the flag goes so the descriptor is plain.
    int status = ::fcntl(fd, F_GETFL);
    if (status >= 0) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    return ReadFile(fd, stampOf(st), std::move(path));
}

Result<FileStamp> fileStamp(int fd, const std::string& path) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return fail(systemError("stat", path, errno));
    return stampOf(st);
}

ReadFile::~ReadFile() {
    if (fd_ >= 0) ::close(fd_);
}

// A signal that interrupts the read before any byte has come leads to another try. Fewer than `n`
// bytes is a normal result, so a caller that wants more must call again until it gets 0.
Result<std::size_t> ReadFile::read(void* buffer, std::size_t n) {
    for (;;) {
        ssize_t got = ::read(fd_, buffer, n);
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) return fail(systemError("read", path_, errno));
    }
}

int ReadFile::release() {
    int fd = fd_;
    // With -1 here the destructor closes nothing, and a later read through this object fails.
    fd_ = -1;
    return fd;
}

}  // namespace vesk
