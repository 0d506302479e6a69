#include "base/local_time.hpp"

namespace vesk {

// The C runtime has no tm_gmtoff: the offset is the difference between the same second read as
// local time and as UTC, both turned back into a time_t by the local rules.
long utcOffsetAt(std::time_t at) {
    std::tm local{};
    if (localtime_s(&local, &at) != 0) return 0;
    std::tm utc{};
    if (gmtime_s(&utc, &at) != 0) return 0;
    utc.tm_isdst = local.tm_isdst;
    return static_cast<long>(std::difftime(std::mktime(&local), std::mktime(&utc)));
}

}  // namespace vesk
