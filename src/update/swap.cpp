/*
 * Names the set-aside program and brings it back when its usual name is vacant.
 */
#include "update/swap.hpp"

#include <system_error>

namespace vesk::update {

std::filesystem::path oldPath(const std::filesystem::path& executable) {
    std::filesystem::path old = executable;
    old += u8".old";
    return old;
}

void restoreMissing(const std::filesystem::path& executable) {
    std::error_code ec;
    // The link itself is examined, not its target, so a dangling link counts as present and is not
    // replaced.
    auto status = std::filesystem::symlink_status(executable, ec);
    if (status.type() != std::filesystem::file_type::not_found) return;
    std::filesystem::rename(oldPath(executable), executable, ec);
}

}  // namespace vesk::update
