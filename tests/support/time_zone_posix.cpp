/*
 * Puts TZ under the object's control and restores the earlier value, or its absence, when the
 * object dies.
 */
#include "time_zone.hpp"

#include <cstdlib>
#include <ctime>

namespace vesk::testing {

TimeZone::TimeZone(const char* tz) {
    if (const char* old = std::getenv("TZ")) saved_ = old;
    setenv("TZ", tz, 1);
    // The C library takes up the new TZ here.
    tzset();
}

TimeZone::~TimeZone() {
    if (saved_) {
        setenv("TZ", saved_->c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
}

}  // namespace vesk::testing
