#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.hpp"
#include "update/update_state.hpp"

namespace vesk::update {

// Prints the notices about new versions and announcements that are due; never fails.
void notices(Context& ctx);

// The notice lines due for the stored answer at `now`, for the running `version`; `advice` says
// how to update ("run vesk update"). Records in the state what was shown (NotifiedAt,
// SeenNotice).
std::vector<std::string> dueNotices(updateState& state, std::string_view version,
                                    std::chrono::system_clock::time_point now,
                                    std::string_view advice);

// Whether the stored answer may be used instead of asking the service.
bool fresh(const updateState& state, std::string_view version,
           std::chrono::system_clock::time_point now);

}  // namespace vesk::update
