#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "api/http_client.hpp"
#include "base/clock.hpp"

namespace vesk::api {

// The HTTP client over libcurl. libcurl is set up on the first request, not at start-up.
// Certificates are always checked: against `caFile` and `caDir` when given (SSL_CERT_FILE and
// SSL_CERT_DIR name them), else against the system's store.
class CurlHttpClient final : public HttpClient {
  public:
    explicit CurlHttpClient(std::string caFile = {}, std::string caDir = {});
    ~CurlHttpClient() override;

    Result<HttpResponse> exchange(const HttpRequest& request) override;
    std::chrono::milliseconds timeout() const override { return timeout_; }
    void setTimeout(std::chrono::milliseconds timeout) override { timeout_ = timeout; }

  private:
    struct Handle;
    std::unique_ptr<Handle> handle_;
    std::string caFile_;
    std::string caDir_;
    std::chrono::milliseconds timeout_{300'000};
    // The time of requests that bring none.
    SystemClock systemClock_;
    // About the most of a body that the system holds ahead of the link on the client's
    // connections, where they are bounded.
    std::optional<std::int64_t> heldAhead_;
};

}  // namespace vesk::api
