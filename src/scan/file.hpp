#pragma once

#include <cstdint>
#include <string_view>

namespace vesk::scan {

// One file chosen for upload, as a list hands it out: `Rel` points into the list's storage
// and stays valid as long as the list does. The path to open it by comes from the list.
struct File {
    std::string_view Rel;  // "/"-separated path below the scanned folder: its name in the archive
    std::int64_t Size = 0;
    bool Exec = false;  // any execute bit set
};

}  // namespace vesk::scan
