#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "base/clock.hpp"
#include "base/error.hpp"

namespace vesk::commands {

// Whether a failed poll may be sent again: it got no answer, or a gateway in front of the service
// answered 502, 503 or 504 (the service restarting, a connection dropped on the way). A poll only
// reads, so sending it again changes nothing at the service.
bool passing(const Error& failure);

// Keeps a following alive through a short outage: a passing failure is tried again after 1 s,
// 2 s, then 3 s (the polls' own rhythm, never slower), until failures in a row have lasted a
// minute by the clock.
class PollRetry {
  public:
    // `api` is the service's address and `goesOn` what the user is told goes on there when
    // following gives up ("the build goes on at Orvandi; see how it ends with ...").
    PollRetry(Clock& clock, std::string api, std::string goesOn);

    // After a failed poll: how long to wait before sending it again; or the error that ends the
    // following, which is the failure itself when it is not a passing one.
    Result<std::chrono::milliseconds> after(const Error& failure);
    // After an answered poll: the next failure starts a new count.
    void answered() { failures_ = 0; }

  private:
    Clock& clock_;
    std::string api_;
    std::string goesOn_;
    int failures_ = 0;
    std::chrono::system_clock::time_point since_;
};

}  // namespace vesk::commands
