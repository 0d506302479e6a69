#pragma once

#include <memory>

#include "api/http_client.hpp"

namespace vesk::api {

// The HTTP client over libcurl. libcurl is set up on the first request, not at start-up.
class CurlHttpClient final : public HttpClient {
public:
    CurlHttpClient();
    ~CurlHttpClient() override;

    Result<HttpResponse> exchange(const HttpRequest& request) override;
    std::chrono::milliseconds timeout() const override { return timeout_; }
    void setTimeout(std::chrono::milliseconds timeout) override { timeout_ = timeout; }

private:
    struct Handle;
    std::unique_ptr<Handle> handle_;
    std::chrono::milliseconds timeout_{300'000};
};

}  // namespace vesk::api
