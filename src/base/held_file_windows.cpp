/*
 * Holds a file by keeping open a handle that shares nothing, so opening and locking are one step
 * and the name needs no second check. Rename and removal go through that same handle, which is why
 * both factories ask for DELETE access. Reads and writes share the handle's single file position,
 * so read rewinds before it starts. A moved-from object holds -1, which close passes over.
 */
#include "base/held_file.hpp"

#include <cstring>
#include <vector>

#include <windows.h>

#include "base/platform.hpp"
#include "base/wide.hpp"

namespace vesk {

namespace {

Error systemError(const char* op, const std::filesystem::path& path, DWORD code) {
    return Error(std::string(op) + " " + pathText(path) + ": " + windowsError(code).message());
}

HANDLE handleOf(std::intptr_t h) {
    return reinterpret_cast<HANDLE>(h);
}

}  // namespace

// Opened shared with nobody: while it is open, no other run can open it at all, and the system
// closes it however this run ends.
std::expected<HeldFile, std::error_code> HeldFile::create(const std::filesystem::path& path) {
    HANDLE h = CreateFileW(systemPath(path).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0,
                           nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::unexpected(windowsError(GetLastError()));
    return HeldFile(path, reinterpret_cast<std::intptr_t>(h));
}

std::optional<HeldFile> HeldFile::take(const std::filesystem::path& path) {
    // A file that another run holds fails to open here, which gives nothing.
    // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself instead of its target, so the attribute
    // check below can turn it away.
    HANDLE h = CreateFileW(systemPath(path).c_str(), GENERIC_READ | DELETE, 0, nullptr,
                           OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
        CloseHandle(h);
        return std::nullopt;
    }
    return HeldFile(path, reinterpret_cast<std::intptr_t>(h));
}

HeldFile::HeldFile(HeldFile&& other) noexcept
    : path_(std::move(other.path_)), handle_(other.handle_) {
    other.handle_ = -1;
}

HeldFile& HeldFile::operator=(HeldFile&& other) noexcept {
    if (this != &other) {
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
    // INVALID_HANDLE_VALUE is -1 as an integer, so -1 can stand for holding nothing.
    if (handle_ != -1) CloseHandle(handleOf(handle_));
    handle_ = -1;
}

Status HeldFile::write(std::string_view data) {
    while (!data.empty()) {
        // WriteFile takes a 32-bit count, so longer data goes out in pieces of at most 1 GiB: 2.5
        // GiB is offered as 1, 1 and 0.5.
        DWORD chunk = data.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(data.size());
        DWORD written = 0;
        if (!WriteFile(handleOf(handle_), data.data(), chunk, &written, nullptr))
            return fail(systemError("write", path_, GetLastError()));
        data.remove_prefix(written);
    }
    return {};
}

Status HeldFile::sync() {
    if (!FlushFileBuffers(handleOf(handle_)))
        return fail(systemError("sync", path_, GetLastError()));
    return {};
}

Result<std::string> HeldFile::read(std::size_t limit) {
    LARGE_INTEGER start{};
    // After a write the position is at the end of the written data, and reading from there would
    // miss everything before it.
    if (!SetFilePointerEx(handleOf(handle_), start, nullptr, FILE_BEGIN))
        return fail(systemError("read", path_, GetLastError()));
    std::string out;
    char buffer[4096];
    for (;;) {
        DWORD n = 0;
        if (!ReadFile(handleOf(handle_), buffer, sizeof buffer, &n, nullptr))
            return fail(systemError("read", path_, GetLastError()));
        if (n == 0) return out;
        // The sum is checked before appending, so a file of exactly `limit` bytes is returned
        // whole.
        if (out.size() + n > limit) {
            return fail(
                Error("read " + pathText(path_) + ": larger than the limit", ErrorKind::TooLarge));
        }
        out.append(buffer, n);
    }
}

// Renamed through the open handle, so that the file stays held until it is in its place.
Status HeldFile::moveTo(const std::filesystem::path& target) {
    std::wstring name = systemPath(target);
    // The structure ends in a one-character name array, so the sum leaves room for the whole name
    // and a zero after it, which the vector has already filled in. A name of 10 characters adds 20
    // bytes.
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + name.size() * sizeof(wchar_t));
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->ReplaceIfExists = TRUE;
    info->RootDirectory = nullptr;
    // Counted in bytes and without the closing zero: 10 characters give 20.
    info->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
    std::memcpy(info->FileName, name.data(), name.size() * sizeof(wchar_t));
    if (!SetFileInformationByHandle(handleOf(handle_), FileRenameInfo, info,
                                    static_cast<DWORD>(buffer.size()))) {
        return fail("rename " + pathText(path_) + " " + pathText(target) + ": " +
                    windowsError(GetLastError()).message());
    }
    // Later error texts and path() must name the file where it now is.
    path_ = target;
    return {};
}

Status HeldFile::remove() {
    FILE_DISPOSITION_INFO info{};
    // This only marks the file; the system deletes it once the handle is closed, so the name can
    // outlast this call.
    info.DeleteFile = TRUE;
    if (!SetFileInformationByHandle(handleOf(handle_), FileDispositionInfo, &info, sizeof info))
        return fail(systemError("remove", path_, GetLastError()));
    return {};
}

Result<bool> makeOwnerFolder(const std::filesystem::path& path) {
    // A new folder under the user's profile inherits the profile's access list: the user's own.
    if (CreateDirectoryW(systemPath(path).c_str(), nullptr)) return true;
    // Kept at once, because later system calls may overwrite the thread's last error.
    DWORD code = GetLastError();
    if (code == ERROR_ALREADY_EXISTS) return false;
    return fail(systemError("mkdir", path, code));
}

}  // namespace vesk
