#pragma once

namespace vesk {

// Whether standard output is a terminal, where a line can be redrawn in place. Answered by this
// system's platform file.
bool stdoutIsTerminal();

}  // namespace vesk
