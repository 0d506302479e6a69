/*
 * Asks isatty about standard output; an error counts as no.
 */
#include <unistd.h>

#include "base/terminal.hpp"

namespace vesk {

bool stdoutIsConsole() {
    return isatty(STDOUT_FILENO) == 1;
}

}  // namespace vesk
