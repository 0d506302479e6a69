#pragma once

#include <string>
#include <string_view>

// Windows speaks UTF-16 in its wide calls; the program keeps every text in UTF-8. These
// conversions exist only in the Windows build.
namespace vesk {

// UTF-8 to UTF-16; invalid bytes become U+FFFD.
std::wstring widen(std::string_view text);
// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string narrow(std::wstring_view text);

// The C library's error number closest to a Windows error code (GetLastError), so that file
// errors read the same on every system; EIO when nothing is close.
int errnoFromWindows(unsigned long code);

}  // namespace vesk
