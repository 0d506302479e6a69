#include "upload/human.hpp"

#include "base/format.hpp"

namespace vesk::upload {

// printf rounds an exact half to the even neighbour, which is the rounding wanted here.
std::string human(std::int64_t n) {
    if (n < 1024) return format("%lld B", static_cast<long long>(n));
    if (n < 1024 * 1024) return format("%.0f KB", static_cast<double>(n) / 1024);
    return format("%.1f MB", static_cast<double>(n) / (1024 * 1024));
}

}  // namespace vesk::upload
