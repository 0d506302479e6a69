#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "api/config.hpp"
#include "base/context.hpp"
#include "base/error.hpp"

namespace vesk::api {

// Whether the access token runs out less than a minute after `now`. Only a token of three
// dot-separated parts whose payload names an `exp` can say so; any other counts as lasting.
bool expiresSoon(std::string_view token, std::chrono::system_clock::time_point now);

// base64url without padding (RFC 4648 section 5); nothing for text that is not.
std::optional<std::string> decodeBase64URL(std::string_view text);

// Renews the session's token pair and saves it, or adopts the pair another run has just saved.
Status refresh(Context& ctx, Config& config);

}  // namespace vesk::api
