/*
 * Converts text between UTF-8 and UTF-16, prepares paths for wide file calls and translates
 * Windows error codes. Both systemPath overloads return short paths as they are and send longer
 * ones through longForm. windowsError keeps the Windows code itself, and its category calls
 * errnoFromWindows only when a message or a comparison is wanted.
 */
#include "base/wide.hpp"

#include <cerrno>

#include <windows.h>

#include "base/long_path.hpp"

namespace vesk {

std::wstring widen(std::string_view text) {
    // The system call treats a zero length as an error, so empty text is answered here.
    if (text.empty()) return {};
    // The first call only measures and the second fills the buffer. As the length is passed, no
    // terminator is counted or written.
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

std::string narrow(std::wstring_view text) {
    if (text.empty()) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                        nullptr, nullptr);
    return out;
}

namespace {

// A long path in the "\\?\" form; a relative one is made absolute by the system first, which
// GetFullPathNameW does at any length.
std::wstring longForm(const std::wstring& wide) {
    std::string utf8 = narrow(wide);
    auto form = longPathForm(utf8);
    if (!form) {
        // Asked for the size, the call counts the terminator; after filling the buffer, it does
        // not. A full path of 300 units gives 301, then 300, and resize drops the spare unit.
        DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
        if (n == 0) return wide;
        std::wstring full(n, L'\0');
        n = GetFullPathNameW(wide.c_str(), n, full.data(), nullptr);
        // A result that no longer fits, as when the current directory changed between the calls,
        // leaves the path as given.
        if (n == 0 || n >= full.size()) return wide;
        full.resize(n);
        form = longPathForm(narrow(full));
        if (!form) return wide;
    }
    return widen(*form);
}

}  // namespace

std::wstring systemPath(std::string_view utf8) {
    // A UTF-8 text has at least as many bytes as its UTF-16 form has units.
    std::wstring wide = widen(utf8);
    // The limit is compared in UTF-16 units, not bytes: "é" is two bytes but one unit.
    if (wide.size() < kShortPathLimit) return wide;
    return longForm(wide);
}

std::wstring systemPath(const std::filesystem::path& path) {
    if (path.native().size() < kShortPathLimit) return path.native();
    return longForm(path.native());
}

int errnoFromWindows(unsigned long code) {
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_INVALID_DRIVE:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return EACCES;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_DIRECTORY:
            return ENOTDIR;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return ENOMEM;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_FILENAME_EXCED_RANGE:
            return ENAMETOOLONG;
        case ERROR_CANT_RESOLVE_FILENAME:
            return ELOOP;
        default:
            return EIO;
    }
}

namespace {

class WindowsCategory final : public std::error_category {
  public:
    const char* name() const noexcept override { return "windows"; }
    std::string message(int code) const override {
        auto windows = static_cast<unsigned long>(code);
        // Tested first because errnoFromWindows folds both codes into EACCES, whose text would
        // speak of permissions.
        if (windows == ERROR_SHARING_VIOLATION || windows == ERROR_LOCK_VIOLATION)
            return "the file is open in another program";
        return std::generic_category().message(errnoFromWindows(windows));
    }
    std::error_condition default_error_condition(int code) const noexcept override {
        return {errnoFromWindows(static_cast<unsigned long>(code)), std::generic_category()};
    }
};

}  // namespace

std::error_code windowsError(unsigned long code) {
    // An error_code holds a pointer to its category, and categories compare by address, so there
    // must be one object that outlives the call.
    static const WindowsCategory category;
    return {static_cast<int>(code), category};
}

}  // namespace vesk
