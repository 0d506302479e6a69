#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

// Windows speaks UTF-16 in its wide calls; the program keeps every text in UTF-8. These
// conversions exist only in the Windows build.
namespace vesk {

// UTF-8 to UTF-16; invalid bytes become U+FFFD.
std::wstring widen(std::string_view text);
// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string narrow(std::wstring_view text);

// A path as every file call of the Windows build takes it: UTF-8 made UTF-16 here and nowhere
// else, and a path too long for the old limit given in the "\\?\" form (made absolute first).
// MinGW's C runtime and its std::filesystem read a narrow name in the ANSI code page, so no file
// call takes one; scripts/check-wide-paths holds the build to that.
std::wstring systemPath(std::string_view utf8);
std::wstring systemPath(const std::filesystem::path& path);
inline std::wstring systemPath(const std::string& utf8) {
    return systemPath(std::string_view(utf8));
}

// The C library's error number closest to a Windows error code (GetLastError), so that file
// errors read the same on every system; EIO when nothing is close.
int errnoFromWindows(unsigned long code);

// A Windows error code as an error code whose text reads as on other systems ("no such file or
// directory"), but in Windows terms where Windows has its own case: a file that another program
// holds open without sharing it "is open in another program". It compares equal to the C
// library's error number (std::errc) as errnoFromWindows gives it.
std::error_code windowsError(unsigned long code);

}  // namespace vesk
