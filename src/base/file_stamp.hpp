#pragma once

#include <cstdint>
#include <string>

#include "base/error.hpp"

namespace vesk {

// What shows that a file was written to between two looks at it: its size, and its modification
// and status-change times (on Windows its last-write and change times), in the system's units.
struct FileStamp {
    std::int64_t size = 0;
    std::int64_t modified = 0;
    std::int64_t changed = 0;
    bool operator==(const FileStamp&) const = default;
};

// The stamp of the open file `fd` now; `path` names it in the error.
Result<FileStamp> fileStamp(int fd, const std::string& path);

}  // namespace vesk
