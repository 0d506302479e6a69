#include "api/send_bound.hpp"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace vesk::api {

namespace {

// Unsent bytes the socket may hold: a tenth of a second of a 20 Mbit/s link, and enough that a
// fast one never waits for the next write.
constexpr int kUnsentBound = 256 << 10;
// Beyond the unsent bytes: those sent and not yet acknowledged, and those in the receiver's
// buffers on the way to the service.
constexpr std::int64_t kOnTheWay = 768 << 10;

}  // namespace

std::optional<std::int64_t> boundUnsent(curl_socket_t socket) {
    int bound = kUnsentBound;
    if (::setsockopt(socket, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &bound, sizeof bound) != 0) {
        return std::nullopt;
    }
    return bound + kOnTheWay;
}

}  // namespace vesk::api
