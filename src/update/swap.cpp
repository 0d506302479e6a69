#include "update/swap.hpp"

namespace vesk::update {

std::filesystem::path oldPath(const std::filesystem::path& executable) {
    std::filesystem::path old = executable;
    old += u8".old";
    return old;
}

}  // namespace vesk::update
