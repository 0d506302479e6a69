#pragma once

#include <string>
#include <string_view>

namespace vesk::local {

// Base64url without padding, as the payload of the service's access tokens is written.
std::string base64url(std::string_view data);

}  // namespace vesk::local
