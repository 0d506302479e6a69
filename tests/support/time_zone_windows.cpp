#include "time_zone.hpp"

#include <cstdlib>
#include <ctime>

namespace vesk::testing {

// The C runtime reads TZ on _tzset; an empty value removes it.
TimeZone::TimeZone(const char* tz) {
    if (const char* old = std::getenv("TZ")) saved_ = old;
    _putenv_s("TZ", tz);
    _tzset();
}

TimeZone::~TimeZone() {
    _putenv_s("TZ", saved_ ? saved_->c_str() : "");
    _tzset();
}

}  // namespace vesk::testing
