/*
 * Converts only the appended part to backslashes; what `out` already held keeps its slashes.
 */
#include "os/native_path.hpp"

namespace vesk::os {

void appendNative(std::string& out, std::string_view rel) {
    std::size_t from = out.size();
    out.append(rel);
    for (std::size_t i = from; i < out.size(); ++i) {
        if (out[i] == '/') out[i] = '\\';
    }
}

}  // namespace vesk::os
