#include "os/file_io.hpp"

#include <cerrno>
#include <cstdint>
#include <string>

#include <fcntl.h>
#include <io.h>

#include <windows.h>

#include <bcrypt.h>

#include "base/quote.hpp"
#include "base/wide.hpp"
#include "os/fs_error.hpp"

namespace vesk::os {

// Files carry no execute bits here: a script is told by its content (see packedExecutable).
const bool kExecuteBits = false;
// GetTempPath looks at TMP before TEMP.
const char* const kTempFolderVariable = "TMP";

namespace {

Result<std::string> tempFolder() {
    std::wstring buffer(MAX_PATH + 1, L'\0');
    for (;;) {
        DWORD n = GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
        if (n == 0) {
            return fail("no usable temporary folder: " + reasonText(windowsError(GetLastError())));
        }
        if (n < buffer.size()) {
            buffer.resize(n);
            break;
        }
        buffer.resize(n + 1);  // a longer %TEMP%: n is the room it needs
    }
    std::string path = narrow(buffer);
    if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '\\';
    return path;
}

// A C runtime descriptor over a handle, so that the rest of packing reads and writes as it does
// everywhere.
Result<int> descriptorOf(HANDLE handle, int flags, const std::string& path) {
    int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), flags);
    if (fd < 0) {
        CloseHandle(handle);
        return fail(fileError("open", path, EMFILE));
    }
    return fd;
}

Error notRegular(const std::string& path, const char* what) {
    return Error("open " + shownName(path) + ": " + what + ", not a regular file",
                 ErrorKind::NotRegularFile);
}

}  // namespace

// Four calls before the first read: the open, one question of the open handle, which is all it
// takes to refuse a link or a folder swapped in after the scan, and two for the stamp that tells
// later whether the file was written to while it was read. The reparse point itself is opened,
// never what it leads to. (GetFileInformationByHandle would answer the last two at once, but asks
// the volume too, which costs a round trip to the mount manager under wine.)
Result<OpenedFile> openRead(const std::string& path) {
    HANDLE handle =
        CreateFileW(systemPath(path).c_str(), GENERIC_READ,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return fail(fileError("open", path, windowsError(GetLastError())));
    FILE_ATTRIBUTE_TAG_INFO tag{};
    const char* refused = nullptr;
    // A device under a file's name answers no such question: only a file system does.
    if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag)) {
        refused = "a device";
    } else if (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        refused = "a symbolic link";
    } else if (tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        refused = "a folder";
    }
    if (refused != nullptr) {
        CloseHandle(handle);
        return fail(notRegular(path, refused));
    }
    auto fd = descriptorOf(handle, _O_RDONLY | _O_BINARY, path);
    if (!fd) return fail(fd.error());
    auto stamp = fileStamp(*fd, path);
    if (!stamp) {
        ::_close(*fd);
        return fail(stamp.error());
    }
    return OpenedFile{*fd, *stamp};
}

Result<std::size_t> readSome(int fd, const std::string& path, void* buffer, std::size_t n) {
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

namespace {

OVERLAPPED at(std::int64_t offset) {
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset) & 0xffffffffu);
    where.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
    return where;
}

}  // namespace

// ReadFile and WriteFile given an offset move the handle's position too, so the writer of the
// archive writes at offsets as well: its position then never matters.
Result<std::size_t> readAt(int fd, const std::string& path, std::int64_t offset, void* buffer,
                           std::size_t n) {
    auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    DWORD chunk = n > (1u << 30) ? (1u << 30) : static_cast<DWORD>(n);
    DWORD got = 0;
    OVERLAPPED where = at(offset);
    if (!ReadFile(handle, buffer, chunk, &got, &where)) {
        DWORD code = GetLastError();
        if (code == ERROR_HANDLE_EOF) return std::size_t{0};
        return fail(fileError("read", path, windowsError(code)));
    }
    return static_cast<std::size_t>(got);
}

Status writeAllAt(int fd, const std::string& path, std::int64_t offset, const void* data,
                  std::size_t n) {
    auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    auto p = static_cast<const char*>(data);
    while (n > 0) {
        DWORD chunk = n > (1u << 30) ? (1u << 30) : static_cast<DWORD>(n);
        DWORD put = 0;
        OVERLAPPED where = at(offset);
        if (!WriteFile(handle, p, chunk, &put, &where))
            return fail(fileError("write", path, windowsError(GetLastError())));
        p += put;
        offset += put;
        n -= put;
    }
    return {};
}

void closeFd(int fd) {
    ::_close(fd);
}

Result<int> duplicate(int fd, const std::string& path) {
    HANDLE self = GetCurrentProcess();
    HANDLE copy = nullptr;
    if (!DuplicateHandle(self, reinterpret_cast<HANDLE>(::_get_osfhandle(fd)), self, &copy, 0,
                         FALSE, DUPLICATE_SAME_ACCESS)) {
        return fail(fileError("open", path, windowsError(GetLastError())));
    }
    return descriptorOf(copy, _O_RDWR | _O_BINARY, path);
}

bool beginsWith(int fd, std::string_view head) {
    std::string read(head.size(), '\0');
    int got = ::_read(fd, read.data(), static_cast<unsigned>(read.size()));
    ::_lseeki64(fd, 0, SEEK_SET);
    return got == static_cast<int>(head.size()) && read == head;
}

// The archive is opened delete-on-close: the system removes it when its last handle closes,
// whether the run ends well, fails, is stopped by Ctrl-C or Ctrl-Break, loses its console or is
// killed. The one handle serves for writing it and for the upload that reads it back; another
// open would need FILE_SHARE_DELETE, and the file is not shared for writing at all.
Result<TempFile> createTemp(const std::string& prefix, const std::string& suffix) {
    auto dir = tempFolder();
    if (!dir) return fail(dir.error());
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::uint64_t random = 0;
        if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(&random),
                                            sizeof random, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
            return fail("BCryptGenRandom failed");
        }
        std::string path = *dir + prefix + std::to_string(random % 1000000000u) + suffix;
        // Not inherited: no child process gets the archive.
        HANDLE handle = CreateFileW(systemPath(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            DWORD code = GetLastError();
            if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) continue;
            return fail(fileError("open", path, windowsError(code)));
        }
        auto fd = descriptorOf(handle, _O_RDWR | _O_BINARY, path);
        if (!fd) return fail(fd.error());
        // Nothing is left to remove by name: closing is removing.
        return TempFile{*fd, path, false};
    }
    return fail(fileError("open", *dir + prefix + "*" + suffix, EEXIST));
}

// The file is delete-on-close from its creation (see createTemp).
void unlinkOpen(TempFile&) {}

void discard(TempFile& file) {
    if (file.fd >= 0) ::_close(file.fd);
    file.fd = -1;
    if (file.named) removeName(file.path);
    file.named = false;
}

void removeName(const std::string& path) {
    DeleteFileW(systemPath(path).c_str());
}

Result<std::FILE*> rewindAsStream(int fd, const std::string& path) {
    if (::_lseeki64(fd, 0, SEEK_SET) < 0) return fail(fileError("seek", path, errno));
    std::FILE* stream = ::_fdopen(fd, "rb");
    if (stream == nullptr) return fail(fileError("open", path, errno));
    return stream;
}

}  // namespace vesk::os
