#pragma once

#include <string>

namespace vesk::scan {

// A kept file that could not be opened for reading: its "/"-separated path and why not.
struct UnreadableFile {
    std::string path;
    std::string reason;  // the system's words: "permission denied"
};

}  // namespace vesk::scan
