#include <windows.h>

#include "base/terminal.hpp"

namespace vesk {

// Any console, whether or not it takes escape sequences: one that prints them as text still acts
// on a carriage return or a bell.
bool stdoutIsConsole() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

}  // namespace vesk
