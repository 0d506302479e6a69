#include "os/special_folders.hpp"

#include <string>
#include <tuple>

#include <windows.h>

#include <shlobj.h>

#include "base/wide.hpp"

namespace vesk::os {

namespace {

// The folder's identity on this computer (volume and file index), links followed.
std::optional<std::tuple<DWORD, DWORD, DWORD>> identity(const std::filesystem::path& path) {
    // No access asked for and every sharing allowed: looking must not get in anyone's way.
    // Backup semantics is what lets a folder be opened at all.
    HANDLE handle = CreateFileW(systemPath(path).c_str(), 0,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool read = GetFileInformationByHandle(handle, &info) != 0;
    CloseHandle(handle);
    if (!read || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return std::nullopt;
    return std::tuple{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
}

}  // namespace

std::optional<std::filesystem::path> homeFolder(const Platform& platform) {
    const std::string profile = platform.getenv("USERPROFILE");
    if (!profile.empty()) return std::filesystem::path(widen(profile));
    wchar_t known[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_PROFILE, nullptr, SHGFP_TYPE_CURRENT, known)))
        return std::nullopt;
    return std::filesystem::path(known);
}

bool isFileSystemRoot(const std::filesystem::path& folder) {
    if (folder.empty()) return false;
    // The folder the volume is mounted at: a drive's root, a share's, or a folder a volume is
    // mounted on. Its path is never longer than the one asked about, plus a separator.
    const std::wstring wide = systemPath(folder);
    std::wstring volume(wide.size() + 2, L'\0');
    if (!GetVolumePathNameW(wide.c_str(), volume.data(), static_cast<DWORD>(volume.size())))
        return false;
    volume.resize(volume.find(L'\0'));
    return sameFolder(folder, std::filesystem::path(volume));
}

bool sameFolder(const std::filesystem::path& a, const std::filesystem::path& b) {
    auto x = identity(a);
    return x && x == identity(b);
}

}  // namespace vesk::os
