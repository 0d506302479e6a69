/*
 * Copies the path unchanged, since POSIX also separates with "/".
 */
#include "pack/native_path.hpp"

namespace vesk::pack {

void appendNative(std::string& out, std::string_view rel) {
    out.append(rel);
}

}  // namespace vesk::pack
