/*
 * Implements the pack's file operations directly on POSIX descriptors. Calls that fail come back
 * as an error naming the operation and path, except in the clean-up calls, which ignore failures.
 * Reads and writes interrupted by a signal are retried, apart from the single read in beginsWith.
 * A temporary file goes from createTemp through the write calls, may lose its name early in
 * unlinkOpen, and ends in discard; its TempFile records what is left to close or remove.
 */
#include "os/file_io.hpp"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "base/read_file.hpp"
#include "os/fs_error.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace vesk::os {

const bool kExecuteBits = true;
const char* const kTempFolderVariable = "TMPDIR";

namespace {

Result<std::string> tempFolder() {
    std::error_code ec;
    auto dir = std::filesystem::temp_directory_path(ec);
    if (ec) {
        std::string reason = ec.message();
        // The reason follows a colon, so its first letter is lowered: "No such file" becomes "no
        // such file".
        if (!reason.empty())
            reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
        return fail("no usable temporary folder: " + reason);
    }
    std::string path = dir.string();
    // createTemp appends the file name directly, so "/tmp" must become "/tmp/" here.
    if (!path.empty() && path.back() != '/' && path.back() != '\\') {
        path += std::filesystem::path::preferred_separator;
    }
    return path;
}

}  // namespace

Result<OpenedFile> openRead(const std::string& path) {
    auto file = ReadFile::open(path);
    if (!file) return fail(file.error());
    // The stamp is taken before release() hands the descriptor over; from then on the caller has
    // to close it.
    FileStamp stamp = file->stamp();
    return OpenedFile{file->release(), stamp};
}

Result<std::size_t> readSome(int fd, const std::string& path, void* buffer, std::size_t n) {
    for (;;) {
        ssize_t got = ::read(fd, buffer, n);
        // A short count is returned as it is, so a caller that needs all `n` bytes must call
        // again.
        if (got >= 0) return static_cast<std::size_t>(got);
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
        // A write may take only part: with 10 bytes left and 6 taken, the next round starts 6
        // bytes on with n = 4.
        p += put;
        n -= static_cast<std::size_t>(put);
    }
    return {};
}

Result<std::size_t> readAt(int fd, const std::string& path, std::int64_t offset, void* buffer,
                           std::size_t n) {
    for (;;) {
        ssize_t got = ::pread(fd, buffer, n, static_cast<off_t>(offset));
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) return fail(fileError("read", path, errno));
    }
}

Status writeAllAt(int fd, const std::string& path, std::int64_t offset, const void* data,
                  std::size_t n) {
    auto p = static_cast<const char*>(data);
    while (n > 0) {
        ssize_t put = ::pwrite(fd, p, n, static_cast<off_t>(offset));
        if (put < 0) {
            if (errno == EINTR) continue;
            return fail(fileError("write", path, errno));
        }
        p += put;
        // The offset moves in step with `p`; otherwise the rest would overwrite the part just
        // written.
        offset += put;
        n -= static_cast<std::size_t>(put);
    }
    return {};
}

void closeFd(int fd) {
    ::close(fd);
}

Result<int> duplicate(int fd, const std::string& path) {
    // The copy shares the file position with `fd`: a read or seek through one moves the other.
    int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return fail(fileError("open", path, errno));
    return copy;
}

bool beginsWith(int fd, std::string_view head) {
    std::string read(head.size(), '\0');
    ssize_t got = ::pread(fd, read.data(), read.size(), 0);
    // A file shorter than `head` gives a short count and so does not match.
    return got == static_cast<ssize_t>(head.size()) && read == head;
}

Result<TempFile> createTemp(const std::string& prefix, const std::string& suffix) {
    auto dir = tempFolder();
    if (!dir) return fail(dir.error());
    std::string path = *dir + prefix + "XXXXXX" + suffix;
    // mkostemps needs the suffix length to find the six X's before it (4 for ".tmp"), and writes
    // the chosen name into `path`.
    int fd = ::mkostemps(path.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
    if (fd < 0) return fail(fileError("open", *dir + prefix + "*" + suffix, errno));
    return TempFile{fd, path, true};
}

void unlinkOpen(TempFile& file) {
    // If unlink fails, `named` stays true and discard tries again.
    if (file.named && ::unlink(file.path.c_str()) == 0) file.named = false;
}

void discard(TempFile& file) {
    if (file.fd >= 0) ::close(file.fd);
    // Resetting both fields makes a second discard harmless: it neither closes a reused descriptor
    // number nor unlinks again.
    file.fd = -1;
    if (file.named) ::unlink(file.path.c_str());
    file.named = false;
}

void removeName(const std::string& path) {
    ::unlink(path.c_str());
}

Result<std::FILE*> rewindAsStream(int fd, const std::string& path) {
    if (::lseek(fd, 0, SEEK_SET) < 0) return fail(fileError("seek", path, errno));
    // On success the stream owns `fd`, and fclose closes it; on failure it stays with the caller.
    std::FILE* stream = ::fdopen(fd, "rb");
    if (stream == nullptr) return fail(fileError("open", path, errno));
    return stream;
}

}  // namespace vesk::os
