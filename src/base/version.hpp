#pragma once

namespace vesk {

// The program's version text. It is compiled into one file only, so that a build that reports
// another version (to try the self-update with) differs from this one in that file alone.
extern const char kVersion[];

}  // namespace vesk
