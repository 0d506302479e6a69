#include "api/send_bound.hpp"

namespace vesk::api {

// Windows sizes a socket's send buffering itself, to what the link holds in flight.
std::optional<std::int64_t> boundUnsent(curl_socket_t) {
    return std::nullopt;
}

}  // namespace vesk::api
