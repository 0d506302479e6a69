#include "update/download_file.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>

#include <fcntl.h>
#include <io.h>

#include <windows.h>

#include <bcrypt.h>

#include "base/platform.hpp"
#include "base/wide.hpp"

namespace vesk::update {

namespace {

Error systemError(const std::filesystem::path& path, int code) {
    return Error(pathText(path) + ": " + std::generic_category().message(code));
}

std::error_code lastError() {
    return windowsError(GetLastError());
}

}  // namespace

std::expected<DownloadFile, std::error_code> DownloadFile::create(
    const std::filesystem::path& folder, std::string_view prefix) {
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char random[6];
        if (!BCRYPT_SUCCESS(
                BCryptGenRandom(nullptr, random, sizeof random, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
            return std::unexpected(std::error_code(EIO, std::generic_category()));
        }
        std::wstring name = widen(prefix);
        for (unsigned char r : random) name += static_cast<wchar_t>(letters[r % 36]);
        std::filesystem::path path = folder / name;
        // Not inherited by child processes; created only if the name is new. While it is open, it
        // is shared for reading and renaming only: another run clearing leftovers, which opens
        // it shared with nobody, cannot, and leaves it alone.
        HANDLE handle = CreateFileW(systemPath(path).c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            if (GetLastError() == ERROR_FILE_EXISTS) continue;
            return std::unexpected(lastError());
        }
        int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_WRONLY | _O_BINARY);
        if (fd < 0) {
            CloseHandle(handle);
            DeleteFileW(systemPath(path).c_str());
            return std::unexpected(std::error_code(EMFILE, std::generic_category()));
        }
        return DownloadFile(folder, std::string(prefix), path, fd);
    }
    return std::unexpected(std::error_code(EEXIST, std::generic_category()));
}

DownloadFile::DownloadFile(DownloadFile&& other) noexcept
    : folder_(std::move(other.folder_)),
      prefix_(std::move(other.prefix_)),
      path_(std::move(other.path_)),
      fd_(other.fd_),
      kept_(other.kept_) {
    other.fd_ = -1;
    other.kept_ = true;
}

DownloadFile::~DownloadFile() {
    if (fd_ >= 0) _close(fd_);
    if (!kept_) DeleteFileW(systemPath(path_).c_str());
}

Status DownloadFile::write(const char* data, std::size_t size) {
    while (size > 0) {
        int n = _write(fd_, data, static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30)));
        if (n < 0) return std::unexpected(systemError(path_, errno));
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return {};
}

// The file is about to take the executable's place: it must be whole on the disk first.
Status DownloadFile::sync() {
    if (_commit(fd_) != 0) return std::unexpected(systemError(path_, errno));
    return {};
}

// Whether a file can run is not a matter of permission bits here, and the file has its name.
Status DownloadFile::publish() {
    return {};
}

}  // namespace vesk::update
