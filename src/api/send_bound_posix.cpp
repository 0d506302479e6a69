#include "api/send_bound.hpp"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace vesk::api {

namespace {

// Unsent bytes the socket may hold: a few hundredths of a second of a 20 Mbit/s link, so that a
// slow link shows itself after the first few blocks, and still several writes' worth, so that a
// fast one does not wait for the next (the bytes in flight cover the wake-up).
constexpr int kUnsentBound = 64 << 10;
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
