#include "os/directory.hpp"

#include <cerrno>

#include <windows.h>

#include "base/wide.hpp"
#include "os/file_io.hpp"
#include "os/fs_error.hpp"

namespace vesk::os {

namespace {

// Links and junctions are reparse points: reported, never followed, as links are elsewhere.
EntryKind kindOf(DWORD attributes) {
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return EntryKind::Other;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return EntryKind::Folder;
    if (attributes & FILE_ATTRIBUTE_DEVICE) return EntryKind::Other;
    return EntryKind::Regular;
}

EntryStatus statusOf(DWORD attributes, DWORD sizeHigh, DWORD sizeLow) {
    EntryStatus status;
    status.kind = kindOf(attributes);
    if (status.kind == EntryKind::Regular)
        status.size =
            static_cast<std::int64_t>((static_cast<std::uint64_t>(sizeHigh) << 32) | sizeLow);
    status.exec = false;  // no execute bits on this system
    return status;
}

bool dots(const wchar_t* n) {
    return n[0] == L'.' && (n[1] == L'\0' || (n[1] == L'.' && n[2] == L'\0'));
}

std::wstring join(const std::string& folder, const char* name) {
    std::string path = folder;
    if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '\\';
    path += name;
    return systemPath(path);
}

// 0 when `path` is a folder that may be walked, else the error code that says why not.
int folderRefusal(const std::string& path, bool followLink) {
    DWORD attributes = GetFileAttributesW(systemPath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return errnoFromWindows(GetLastError());
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) && !followLink) return ELOOP;
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return ENOTDIR;
    return 0;
}

}  // namespace

bool listingGivesStatus() {
    return true;
}

Result<Directory> Directory::open(std::string path, bool followLink) {
    DWORD attributes = GetFileAttributesW(systemPath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return fail(fileError("open", path, windowsError(GetLastError())));
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) && !followLink)
        return fail(fileError("open", path, ELOOP));
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return fail(fileError("open", path, ENOTDIR));
    return Directory(std::move(path));
}

// The walk here goes by whole paths, which the wide API takes at any length.
std::expected<Directory, int> Directory::child(const char*, std::string path) const {
    if (int code = folderRefusal(path, false); code != 0) return std::unexpected(code);
    return Directory(std::move(path));
}

Result<os::OpenedFile> Directory::openFile(const char*, const std::string& path) const {
    return os::openRead(path);
}

Directory::Directory(Directory&& other) noexcept : path_(std::move(other.path_)) {}
Directory::~Directory() = default;

// Names come from the wide listing and are kept as UTF-8, the same bytes as on any other system.
// The listing's attributes and size are the entry's status: the walk asks nothing more.
Status Directory::list(Listing& out, std::vector<char>&) {
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileExW(join(path_, "*").c_str(), FindExInfoBasic, &entry,
                                   FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) {
        DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND) return {};  // an empty folder with no "." entry
        return fail(fileError("open", path_, windowsError(code)));
    }
    do {
        if (!dots(entry.cFileName)) {
            out.add(narrow(entry.cFileName),
                    statusOf(entry.dwFileAttributes, entry.nFileSizeHigh, entry.nFileSizeLow));
        }
    } while (FindNextFileW(find, &entry));
    DWORD code = GetLastError();
    FindClose(find);
    if (code != ERROR_NO_MORE_FILES)
        return fail(fileError("readdirent", path_, windowsError(code)));
    return {};
}

int Directory::status(const char* name, EntryStatus& out) const {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(join(path_, name).c_str(), GetFileExInfoStandard, &data))
        return errnoFromWindows(GetLastError());
    out = statusOf(data.dwFileAttributes, data.nFileSizeHigh, data.nFileSizeLow);
    return 0;
}

bool Directory::has(const char* name) const {
    return GetFileAttributesW(join(path_, name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Opened as the pack opens it, sharing everything, so that what fails here fails there: a file
// another program holds without sharing it, as well as one the user may not read.
std::error_code Directory::readable(const char* name) const {
    HANDLE handle = CreateFileW(
        join(path_, name).c_str(), GENERIC_READ,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return windowsError(GetLastError());
    CloseHandle(handle);
    return {};
}

}  // namespace vesk::os
