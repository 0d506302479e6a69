#pragma once

#include <cstdint>
#include <string>

namespace vesk::pack {

// One file chosen for upload.
struct File {
    std::string Rel;      // "/"-separated path below the scanned folder: its name in the archive
    std::string Abs;      // the path to open
    std::int64_t Size = 0;
    bool Exec = false;    // any execute bit set
};

}  // namespace vesk::pack
