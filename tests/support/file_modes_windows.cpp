/*
 * Reports no permission bits, and tells a link that can't be made here from a real failure.
 */
#include "file_modes.hpp"

#include <system_error>

namespace vesk::testing {

std::optional<unsigned> modeBits(const std::filesystem::path&) {
    return std::nullopt;
}

bool makeSymlink(const std::filesystem::path& target, const std::filesystem::path& link) {
    std::error_code ec;
    std::filesystem::create_symlink(target, link, ec);
    if (!ec) return true;
    // Only these errors mean links are unavailable; others, such as an existing `link`, throw
    // below.
    if (ec == std::errc::function_not_supported || ec == std::errc::operation_not_permitted ||
        ec == std::errc::permission_denied) {
        return false;
    }
    throw std::filesystem::filesystem_error("cannot create symlink", target, link, ec);
}

}  // namespace vesk::testing
