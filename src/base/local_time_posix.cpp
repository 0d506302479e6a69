/*
 * Takes the offset, daylight saving included, from localtime_r's tm_gmtoff: UTC+2 gives 7200.
 */
#include "base/local_time.hpp"

namespace vesk {

long utcOffsetAt(std::time_t at) {
    std::tm local{};
    if (localtime_r(&at, &local) == nullptr) return 0;
    return local.tm_gmtoff;
}

}  // namespace vesk
