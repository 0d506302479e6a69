#pragma once

namespace vesk {

// Whether standard output is a terminal, where a line can be redrawn in place. Answered by this
// system's platform file.
bool stdoutIsTerminal();

}  // namespace vesk

namespace vesk {

// Whether standard output is a terminal or console of any kind, where text that others wrote is
// shown without its control characters. Answered by this system's stdout_console file.
bool stdoutIsConsole();

}  // namespace vesk
