/*
 * Gives packing its temporary file and its descriptor reads and writes, once over the Windows C
 * runtime and once over POSIX calls. A temporary file begins in createTemp, with its name still in
 * the folder; unlinkOpen may drop that name early. It ends either in discard or, through
 * rewindAsStream, in a stream that takes over the descriptor. The `named` flag carries through
 * these steps whether a name is left to remove.
 */
#include "pack/file_io.hpp"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "base/read_file.hpp"
#include "pack/fs_error.hpp"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <random>
#else
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#endif

namespace vesk::pack::io {
namespace {

// The result ends in a separator, so that createTemp can append a file name directly: "/tmp"
// becomes "/tmp/".
Result<std::string> tempFolder() {
    std::error_code ec;
    auto dir = std::filesystem::temp_directory_path(ec);
    if (ec) {
        std::string reason = ec.message();
        // Lowercased because the reason follows a colon; the cast is needed since tolower is
        // undefined for negative chars.
        if (!reason.empty())
            reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
        return fail("no usable temporary folder: " + reason);
    }
    std::string path = dir.string();
    if (!path.empty() && path.back() != '/' && path.back() != '\\') {
        path += std::filesystem::path::preferred_separator;
    }
    return path;
}

}  // namespace

#if defined(_WIN32)

Result<int> openRead(const std::string& path) {
    // Without _O_BINARY the runtime would turn CRLF into LF and stop at a Ctrl-Z, so the bytes
    // read would not match the file's size.
    int fd = ::_open(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (fd < 0) return fail(fileError("open", path, errno));
    return fd;
}

Result<std::size_t> readSome(int fd, const std::string& path, void* buffer, std::size_t n) {
    // _read reports its count as an int, so one call asks for 1 GiB at most. Callers must expect
    // fewer bytes than they asked for, and 0 at the end of the file.
    unsigned chunk = n > (1u << 30) ? (1u << 30) : static_cast<unsigned>(n);
    int got = ::_read(fd, buffer, chunk);
    if (got < 0) return fail(fileError("read", path, errno));
    return static_cast<std::size_t>(got);
}

Status writeAll(int fd, const std::string& path, const void* data, std::size_t n) {
    auto p = static_cast<const char*>(data);
    while (n > 0) {
        unsigned chunk = n > (1u << 30) ? (1u << 30) : static_cast<unsigned>(n);
        int put = ::_write(fd, p, chunk);
        if (put < 0) return fail(fileError("write", path, errno));
        p += put;
        n -= static_cast<std::size_t>(put);
    }
    return {};
}

void closeFd(int fd) {
    ::_close(fd);
}

Result<TempFile> createTemp(const std::string& prefix, const std::string& suffix) {
    auto dir = tempFolder();
    if (!dir) return fail(dir.error());
    std::random_device random;
    for (int attempt = 0; attempt < 10000; ++attempt) {
        std::string path = *dir + prefix + std::to_string(random()) + suffix;
        int fd = ::_open(path.c_str(), _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                         _S_IREAD | _S_IWRITE);
        if (fd >= 0) return TempFile{fd, path, true};
        // Only a name already taken is worth another random number; _O_EXCL makes that case fail
        // instead of opening someone else's file.
        if (errno != EEXIST) return fail(fileError("open", path, errno));
    }
    return fail(fileError("open", *dir + prefix + "*" + suffix, EEXIST));
}

// An open file cannot lose its name here; it is removed when it is closed.
void unlinkOpen(TempFile&) {}

// Closed before the name is removed, and both fields reset, so a second call does nothing.
void discard(TempFile& file) {
    if (file.fd >= 0) ::_close(file.fd);
    file.fd = -1;
    if (file.named) ::_unlink(file.path.c_str());
    file.named = false;
}

Result<std::FILE*> rewindAsStream(int fd, const std::string& path) {
    if (::_lseeki64(fd, 0, SEEK_SET) < 0) return fail(fileError("seek", path, errno));
    // On success the stream owns the descriptor, and the caller must not close it as well; on
    // failure it stays the caller's.
    std::FILE* stream = ::_fdopen(fd, "rb");
    if (stream == nullptr) return fail(fileError("open", path, errno));
    return stream;
}

#else

Result<int> openRead(const std::string& path) {
    auto file = ReadFile::open(path);
    if (!file) return fail(file.error());
    return file->release();
}

Result<std::size_t> readSome(int fd, const std::string& path, void* buffer, std::size_t n) {
    for (;;) {
        ssize_t got = ::read(fd, buffer, n);
        if (got >= 0) return static_cast<std::size_t>(got);
        // A signal that arrives before any byte is read is no failure: the same read is made
        // again.
        if (errno != EINTR) return fail(fileError("read", path, errno));
    }
}

Status writeAll(int fd, const std::string& path, const void* data, std::size_t n) {
    auto p = static_cast<const char*>(data);
    while (n > 0) {
        ssize_t put = ::write(fd, p, n);
        if (put < 0) {
            if (errno == EINTR) continue;
            return fail(fileError("write", path, errno));
        }
        // A write may take only part of the data: of 100 bytes with 60 taken, the next turn offers
        // the last 40.
        p += put;
        n -= static_cast<std::size_t>(put);
    }
    return {};
}

void closeFd(int fd) {
    ::close(fd);
}

Result<TempFile> createTemp(const std::string& prefix, const std::string& suffix) {
    auto dir = tempFolder();
    if (!dir) return fail(dir.error());
    std::string path = *dir + prefix + "XXXXXX" + suffix;
    // mkostemps writes the chosen name over the six X's in `path` itself, and needs the suffix
    // length to find them: 7 for ".tar.gz".
    int fd = ::mkostemps(path.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
    if (fd < 0) return fail(fileError("open", *dir + prefix + "*" + suffix, errno));
    return TempFile{fd, path, true};
}

void unlinkOpen(TempFile& file) {
    // The open descriptor keeps the data alive without a name. If the unlink fails, `named` stays
    // true and the removal is left for later.
    if (file.named && ::unlink(file.path.c_str()) == 0) file.named = false;
}

void discard(TempFile& file) {
    if (file.fd >= 0) ::close(file.fd);
    file.fd = -1;
    if (file.named) ::unlink(file.path.c_str());
    file.named = false;
}

Result<std::FILE*> rewindAsStream(int fd, const std::string& path) {
    if (::lseek(fd, 0, SEEK_SET) < 0) return fail(fileError("seek", path, errno));
    std::FILE* stream = ::fdopen(fd, "rb");
    if (stream == nullptr) return fail(fileError("open", path, errno));
    return stream;
}

#endif

}  // namespace vesk::pack::io
