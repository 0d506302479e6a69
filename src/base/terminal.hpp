#pragma once

namespace vesk {

// Whether standard output is a terminal, where a line can be redrawn in place. Answered by this
// system's platform file.
bool stdoutIsTerminal();

// How many columns the window of the terminal on standard output has right now; 0 when standard
// output is not a terminal or the terminal does not say. Cheap enough to ask at every redraw.
int stdoutColumns();

}  // namespace vesk

namespace vesk {

// Whether standard output is a terminal or console of any kind, where text that others wrote is
// shown without its control characters. Answered by this system's stdout_console file.
bool stdoutIsConsole();

}  // namespace vesk
