#pragma once

#include <optional>
#include <string>

namespace vesk::testing {

// Sets the process's time zone (a TZ value such as "UTC0" or "XST-5:30") while it lives.
class TimeZone {
  public:
    explicit TimeZone(const char* tz);
    ~TimeZone();
    TimeZone(const TimeZone&) = delete;
    TimeZone& operator=(const TimeZone&) = delete;

  private:
    std::optional<std::string> saved_;
};

}  // namespace vesk::testing
