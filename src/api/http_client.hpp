#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/clock.hpp"
#include "base/error.hpp"

namespace vesk::api {

// Told the number of body bytes handed over so far.
using SentBytes = std::function<void(std::int64_t sent)>;

// A request body that is read from its first byte at every attempt, and may still be growing
// while it is sent (the archive is uploaded while it is being packed).
class BodySource {
  public:
    virtual ~BodySource() = default;
    // Up to `n` bytes from `offset`, waiting for bytes not written yet; 0 once the body has ended.
    virtual Result<std::size_t> readAt(std::int64_t offset, void* buffer, std::size_t n) = 0;
    // Whether the body will never be whole: the exchange stops at once, even while connecting.
    virtual bool abandoned() const = 0;
    // Whether its last byte is ready (what is left to send is known): the client's time-out counts
    // from then. Until then the exchange goes on as long as the connection takes what is ready.
    virtual bool complete() const { return true; }
    // Told, before the body is sent, about the most of it the system will hold ahead of the link.
    virtual void heldAhead(std::int64_t) {}
};

struct HttpRequest {
    std::string method;
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    // A body held in memory by the caller for the length of the exchange, or
    std::optional<std::string_view> body;
    // a body streamed from its first byte, in chunked transfer encoding.
    BodySource* archive = nullptr;
    SentBytes onSent;
    // The time that the limits of a streamed body are kept by (the system's when not given).
    Clock* clock = nullptr;
};

struct HttpResponse {
    int status = 0;
    std::string body;
    // The answer ran past the cap: `body` holds its first kMaxAnswer bytes.
    bool capped = false;
};

// One HTTP client for the whole run, so that connections are reused. Redirects are never
// followed, and answer bodies are read up to 32 MiB.
class HttpClient {
  public:
    static constexpr std::size_t kMaxAnswer = 32u << 20;

    virtual ~HttpClient() = default;
    // An error means that no whole answer came (network, time-out, secure connection, an
    // answer cut short or broken in its framing).
    virtual Result<HttpResponse> exchange(const HttpRequest& request) = 0;
    // The most one exchange may take, from connecting to the answer's end; for a streamed body
    // counted from the moment it is complete, and before that the exchange ends only when the
    // connection has taken none of what is ready for a minute.
    virtual std::chrono::milliseconds timeout() const = 0;
    virtual void setTimeout(std::chrono::milliseconds timeout) = 0;
};

}  // namespace vesk::api
