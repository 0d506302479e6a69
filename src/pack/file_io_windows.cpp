/*
 * Does packing's file work through the Win32 API, but hands out C runtime descriptors, so callers
 * see plain ints. A handle goes from CreateFileW into descriptorOf, which either ties it to a
 * descriptor or closes it; rewindAsStream later passes the descriptor on to a stream. Paths are
 * widened for the system calls, and Windows error codes become errno values before they reach
 * fileError.
 */
#include "pack/file_io.hpp"

#include <cerrno>
#include <cstdint>
#include <string>

#include <fcntl.h>
#include <io.h>

#include <windows.h>

#include <bcrypt.h>

#include "base/wide.hpp"
#include "pack/fs_error.hpp"

namespace vesk::pack::io {
namespace {

Result<std::string> tempFolder() {
    wchar_t buffer[MAX_PATH + 2];
    DWORD n = GetTempPathW(MAX_PATH + 2, buffer);
    // GetTempPathW returns 0 when it fails, and the size it needs when the buffer is too small;
    // only a length up to MAX_PATH + 1 means that the buffer holds the path.
    if (n == 0 || n > MAX_PATH + 1) {
        return fail(
            "no usable temporary folder: " +
            reasonText(std::error_code(errnoFromWindows(GetLastError()), std::generic_category())));
    }
    std::string path = narrow(std::wstring_view(buffer, n));
    if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '\\';
    return path;
}

// A C runtime descriptor over a handle, so that the rest of packing reads and writes as it does
// everywhere.
Result<int> descriptorOf(HANDLE handle, int flags, const std::string& path) {
    // From here on the descriptor owns the handle: closeFd closes both. On failure the handle is
    // closed here, so callers have nothing to clean up either way.
    int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), flags);
    if (fd < 0) {
        CloseHandle(handle);
        return fail(fileError("open", path, EMFILE));
    }
    return fd;
}

}  // namespace

Result<int> openRead(const std::string& path) {
    // The reparse point itself is opened, not what it leads to, so that a link swapped in after
    // the scan is refused rather than followed.
    HANDLE handle = CreateFileW(
        widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return fail(fileError("open", path, errnoFromWindows(GetLastError())));
    BY_HANDLE_FILE_INFORMATION info;
    int refused = 0;
    // The tests ask the open handle, not the path, so they speak of the very file that will be
    // read, even if the name is given to another one meanwhile.
    if (!GetFileInformationByHandle(handle, &info)) {
        refused = errnoFromWindows(GetLastError());
    } else if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        // A link is reported as ELOOP, the errno that POSIX gives for a link that may not be
        // followed.
        refused = ELOOP;
    } else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        refused = EISDIR;
    } else if (GetFileType(handle) != FILE_TYPE_DISK) {
        refused = EINVAL;
    }
    // The reason was saved before this point because CloseHandle may change the last error.
    if (refused != 0) {
        CloseHandle(handle);
        return fail(fileError("open", path, refused));
    }
    return descriptorOf(handle, _O_RDONLY | _O_BINARY, path);
}

Result<std::size_t> readSome(int fd, const std::string& path, void* buffer, std::size_t n) {
    // The count goes in as an unsigned and comes back as an int, hence the cap: a request for 3
    // GiB yields 1 GiB at most, and the caller asks again for the rest.
    unsigned chunk = n > (1u << 30) ? (1u << 30) : static_cast<unsigned>(n);
    int got = ::_read(fd, buffer, chunk);
    if (got < 0) return fail(fileError("read", path, errno));
    return static_cast<std::size_t>(got);
}

Status writeAll(int fd, const std::string& path, const void* data, std::size_t n) {
    auto p = static_cast<const char*>(data);
    // Goes on until everything is written, since one _write may take less than its chunk; with n
    // at 0 nothing is called and the result is success.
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

// While the descriptor is open, others may open the file for reading or deletion, but not for
// writing.
Result<TempFile> createTemp(const std::string& prefix, const std::string& suffix) {
    auto dir = tempFolder();
    if (!dir) return fail(dir.error());
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::uint64_t random = 0;
        if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(&random),
                                            sizeof random, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
            return fail("BCryptGenRandom failed");
        }
        // The remainder keeps the number to nine digits at most: 12345678901 gives 345678901.
        std::string path = *dir + prefix + std::to_string(random % 1000000000u) + suffix;
        // Not inherited: no child process gets the archive.
        HANDLE handle = CreateFileW(widen(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_TEMPORARY, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            DWORD code = GetLastError();
            // CREATE_NEW never opens an existing file, so a taken name shows up here and another
            // number is drawn, up to 100 times. Other errors would likely repeat and end the
            // search.
            if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) continue;
            return fail(fileError("open", path, errnoFromWindows(code)));
        }
        auto fd = descriptorOf(handle, _O_RDWR | _O_BINARY, path);
        if (!fd) return fail(fd.error());
        return TempFile{*fd, path, true};
    }
    return fail(fileError("open", *dir + prefix + "*" + suffix, EEXIST));
}

// An open file cannot lose its name here; it is removed when it is closed.
void unlinkOpen(TempFile&) {}

// The descriptor goes first, then the name if one is left. Resetting both fields makes a repeated
// call harmless, and a caller that has passed the file on resets them itself to keep it.
void discard(TempFile& file) {
    if (file.fd >= 0) ::_close(file.fd);
    file.fd = -1;
    if (file.named) DeleteFileW(widen(file.path).c_str());
    file.named = false;
}

Result<std::FILE*> rewindAsStream(int fd, const std::string& path) {
    // Writing left the position at the end of the file, so it goes back to 0 before the stream
    // starts reading.
    if (::_lseeki64(fd, 0, SEEK_SET) < 0) return fail(fileError("seek", path, errno));
    std::FILE* stream = ::_fdopen(fd, "rb");
    if (stream == nullptr) return fail(fileError("open", path, errno));
    return stream;
}

}  // namespace vesk::pack::io
