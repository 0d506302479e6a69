#include "base/read_file.hpp"

#include <cerrno>
#include <climits>
#include <system_error>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "base/platform.hpp"
#include "base/quote.hpp"
#include "base/wide.hpp"

namespace vesk {

namespace {

// The reason as on other systems, and in Windows terms where Windows has its own case.
std::string reason(DWORD code) {
    std::string text = windowsError(code).message();
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z')
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return text;
}

Error notRegular(const std::string& path, const char* what) {
    return Error("open " + shownName(path) + ": " + what + ", not a regular file",
                 ErrorKind::NotRegularFile);
}

Error systemError(const char* op, const std::string& path, DWORD code) {
    return Error(std::string(op) + " " + shownName(path) + ": " + reason(code),
                 systemErrorKind(windowsError(code)));
}

// The last-write time stands for the modification time, and the change time (which also moves
// when the attributes change) for the status-change time.
FileStamp stampOf(const FILE_BASIC_INFO& basic, const LARGE_INTEGER& size) {
    return {static_cast<std::int64_t>(size.QuadPart),
            static_cast<std::int64_t>(basic.LastWriteTime.QuadPart),
            static_cast<std::int64_t>(basic.ChangeTime.QuadPart)};
}

}  // namespace

Result<ReadFile> ReadFile::open(const std::filesystem::path& path, Links links) {
    const std::string name = pathText(path);
    // A link (a reparse point) is opened as itself, so that it can be refused rather than
    // followed out of the folder.
    DWORD flags = FILE_ATTRIBUTE_NORMAL;
    if (links == Links::Refuse) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
    HANDLE handle = CreateFileW(systemPath(path).c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, flags | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return fail(systemError("open", name, GetLastError()));
    FILE_BASIC_INFO basic{};
    LARGE_INTEGER size{};
    const char* what = nullptr;
    // No GetFileInformationByHandle: it asks the volume too, a mount-manager round trip under
    // wine, for nothing this needs.
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        what = "a device";
    } else if (!GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) ||
               !GetFileSizeEx(handle, &size)) {
        DWORD code = GetLastError();
        CloseHandle(handle);
        return fail(systemError("stat", name, code));
    } else if (basic.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        what = "a symbolic link";
    } else if (basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        what = "a folder";
    }
    if (what != nullptr) {
        CloseHandle(handle);
        return fail(notRegular(name, what));
    }
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        return fail("open " + shownName(name) + ": too many open files");
    }
    return ReadFile(fd, stampOf(basic, size), name);
}

Result<FileStamp> fileStamp(int fd, const std::string& path) {
    auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    FILE_BASIC_INFO basic{};
    LARGE_INTEGER size{};
    if (!GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) ||
        !GetFileSizeEx(handle, &size)) {
        return fail(systemError("stat", path, GetLastError()));
    }
    return stampOf(basic, size);
}

ReadFile::~ReadFile() {
    if (fd_ >= 0) _close(fd_);
}

Result<std::size_t> ReadFile::read(void* buffer, std::size_t n) {
    unsigned chunk = n > (1u << 30) ? (1u << 30) : static_cast<unsigned>(n);
    int got = _read(fd_, buffer, chunk);
    if (got < 0) {
        return fail("read " + shownName(path_) + ": " + std::generic_category().message(errno));
    }
    return static_cast<std::size_t>(got);
}

int ReadFile::release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
}

}  // namespace vesk
