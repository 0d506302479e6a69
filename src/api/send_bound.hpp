#pragma once

#include <cstdint>
#include <optional>

#include <curl/curl.h>

namespace vesk::api {

// Bounds how much of a streamed body the system keeps on a socket before the link has taken it.
// Left alone, a socket's send buffer first takes megabytes at once on any link, so what the
// body's reader takes says nothing of the link for the first seconds of a slow one; bounded, it
// follows the link within a fraction of a second. Returns about the most the system then holds
// ahead of the link (the bound, and what is on its way to the peer), or nothing where the system
// keeps its own buffering.
std::optional<std::int64_t> boundUnsent(curl_socket_t socket);

}  // namespace vesk::api
