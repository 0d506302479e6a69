/*
 * Relative paths already use this system's separator, so they go in unchanged.
 */
#include "os/native_path.hpp"

namespace vesk::os {

void appendNative(std::string& out, std::string_view rel) {
    out.append(rel);
}

}  // namespace vesk::os
