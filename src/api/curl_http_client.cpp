#include "api/curl_http_client.hpp"

#include <strings.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>

#include <curl/curl.h>

#include "api/send_bound.hpp"

namespace vesk::api {

namespace {

struct CurlCleanup {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct SlistCleanup {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

struct Answer {
    CURL* curl;
    std::string body;
    std::size_t limit;
    bool capped = false;
    // Whether the blank line that ends the last header block arrived: an answer cut inside its
    // headers otherwise passes for one without a body.
    bool headersEnded = false;
};

std::size_t takeHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto* answer = static_cast<Answer*>(user);
    std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        answer->headersEnded = false;
    } else if (line == "\r\n" || line == "\n") {
        answer->headersEnded = true;
    }
    return size * count;
}

std::size_t takeAnswer(char* data, std::size_t size, std::size_t count, void* user) {
    auto* answer = static_cast<Answer*>(user);
    std::string& body = answer->body;
    std::size_t n = size * count;
    std::size_t room = answer->limit - body.size();
    if (n > room) {
        // Past the cap nothing more is read: the transfer stops here.
        body.append(data, room);
        answer->capped = true;
        return CURL_WRITEFUNC_ERROR;
    }
    if (body.capacity() - body.size() < n) {
        // The declared length sizes the buffer once; without one it doubles, but never past
        // the cap, so that a large answer is not held twice over.
        curl_off_t declared = -1;
        curl_easy_getinfo(answer->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared);
        std::size_t want = std::max(body.size() + n, 2 * body.capacity());
        if (declared > 0 && body.empty()) {
            want = std::max(want, static_cast<std::size_t>(declared));
        }
        body.reserve(std::min(want, answer->limit));
    }
    body.append(data, n);
    return n;
}

// Every connection of the client holds little of a body ahead of the link: an upload may go
// over a connection that an earlier request opened.
int boundSocket(void* user, curl_socket_t socket, curlsocktype purpose) {
    if (purpose == CURLSOCKTYPE_IPCXN) {
        if (auto held = boundUnsent(socket))
            *static_cast<std::optional<std::int64_t>*>(user) = held;
    }
    return CURL_SOCKOPT_OK;
}

// A connection that takes none of a body that is ready for this long has stalled.
constexpr std::chrono::seconds kStall{60};

// "300 s", or "250 ms" for a span of no whole seconds.
std::string spanText(std::chrono::milliseconds span) {
    if (span.count() % 1000 == 0) return std::to_string(span.count() / 1000) + " s";
    return std::to_string(span.count()) + " ms";
}

// A streamed body and the time limits of its exchange, kept here rather than by libcurl: the body
// may still be in the making, and time spent waiting for it is not the exchange's to count.
struct Body {
    using Time = std::chrono::system_clock::time_point;

    BodySource* archive;
    const SentBytes& onSent;
    const std::optional<std::int64_t>& heldAhead;
    Clock& clock;
    // The client's time-out: 0 for none.
    std::chrono::milliseconds limit;
    std::int64_t sent = 0;
    bool told = false;
    // Since when the body has been complete: the time-out counts from then.
    std::optional<Time> completeSince;
    // Before that: when the connection last took some of it, and how much it had taken then.
    Time lastTaken{};
    curl_off_t taken = 0;
    // Why this side ended the exchange, where it was the time.
    std::optional<std::string> ended;

    void checkComplete(Time now) {
        if (!completeSince && archive->complete()) completeSince = now;
    }
};

std::size_t giveBody(char* buffer, std::size_t size, std::size_t count, void* user) {
    auto* body = static_cast<Body*>(user);
    if (!body->told) {
        // Asked for the first bytes, the connection is made; none of the body has gone to it.
        body->told = true;
        if (body->heldAhead) body->archive->heldAhead(*body->heldAhead);
    }
    auto n = body->archive->readAt(body->sent, buffer, size * count);
    if (!n) return CURL_READFUNC_ABORT;
    // Asked again, the connection took what it had; how long the body kept it waiting is not
    // the connection's doing.
    const auto now = body->clock.now();
    body->lastTaken = now;
    if (*n == 0) body->checkComplete(now);
    body->sent += static_cast<std::int64_t>(*n);
    if (body->onSent) body->onSent(body->sent);
    return *n;
}

// Called at least once a second, also while connecting: a body that can never be whole ends the
// exchange there, and so does the time.
int watchBody(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded) {
    auto* body = static_cast<Body*>(user);
    if (body->archive->abandoned()) return 1;
    const auto now = body->clock.now();
    body->checkComplete(now);
    if (body->completeSince) {
        if (body->limit.count() > 0 && now - *body->completeSince >= body->limit) {
            body->ended = "the upload took more than " + spanText(body->limit) +
                          " after its last byte was ready";
            return 1;
        }
        return 0;
    }
    // Connecting has a limit of its own.
    if (!body->told) return 0;
    if (uploaded != body->taken) {
        body->taken = uploaded;
        body->lastTaken = now;
    } else if (now - body->lastTaken >= kStall) {
        body->ended = "the service took none of the upload for " + spanText(kStall);
        return 1;
    }
    return 0;
}

}  // namespace

struct CurlHttpClient::Handle {
    std::unique_ptr<CURL, CurlCleanup> curl;
};

CurlHttpClient::CurlHttpClient(std::string caFile, std::string caDir)
    : caFile_(std::move(caFile)), caDir_(std::move(caDir)) {}
CurlHttpClient::~CurlHttpClient() = default;

Result<HttpResponse> CurlHttpClient::exchange(const HttpRequest& request) {
    if (!handle_) {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        handle_ = std::make_unique<Handle>();
        handle_->curl.reset(curl_easy_init());
        if (!handle_->curl) {
            handle_.reset();
            return fail("cannot start the HTTP client");
        }
    }
    CURL* curl = handle_->curl.get();
    curl_easy_reset(curl);

    Answer answer{curl, {}, kMaxAnswer};
    char errorText[CURL_ERROR_SIZE] = {};
    std::unique_ptr<curl_slist, SlistCleanup> headers;
    auto addHeader = [&](const std::string& line) {
        headers.reset(curl_slist_append(headers.release(), line.c_str()));
    };
    bool typed = false;
    for (const auto& [name, value] : request.headers) {
        addHeader(name + ": " + value);
        if (strcasecmp(name.c_str(), "Content-Type") == 0) typed = true;
    }
    // libcurl would otherwise label every body a web form.
    if (!typed) addHeader("Content-Type:");

    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    if (request.archive != nullptr) {
        // The whole exchange's limit is kept by watchBody; only connecting is left to libcurl.
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 0L);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeout_.count()));
    } else {
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout_.count()));
    }
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, takeAnswer);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, takeHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &answer);
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, nullptr);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_SOCKOPTFUNCTION, boundSocket);
    curl_easy_setopt(curl, CURLOPT_SOCKOPTDATA, &heldAhead_);
    // libcurl's built-in bundle would win over OpenSSL's own reading of these variables.
    if (!caFile_.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, caFile_.c_str());
    if (!caDir_.empty()) curl_easy_setopt(curl, CURLOPT_CAPATH, caDir_.c_str());

    Clock& clock = request.clock != nullptr ? *request.clock : systemClock_;
    Body body{request.archive, request.onSent, heldAhead_, clock, timeout_};
    if (request.archive != nullptr) {
        body.lastTaken = clock.now();
        body.checkComplete(body.lastTaken);
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, giveBody);
        curl_easy_setopt(curl, CURLOPT_READDATA, &body);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, watchBody);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &body);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        // Archives run to hundreds of megabytes: large chunks mean fewer reads and chunk headers,
        // though not so large that what the uploader has read says little of the link (all that
        // is taken before a slow link holds the sending back is made before its pace shows).
        curl_easy_setopt(curl, CURLOPT_UPLOAD_BUFFERSIZE, 64L << 10);
        // No declared length: the body goes out chunked, and without the 100-continue round trip.
        addHeader("Transfer-Encoding: chunked");
        addHeader("Expect:");
    } else if (request.body || (request.method != "GET" && request.method != "HEAD")) {
        // A method that carries a body sends at least an empty one, with its length.
        std::string_view body = request.body.value_or("");
        // A null pointer would make libcurl read the body from elsewhere.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.empty() ? "" : body.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        addHeader("Expect:");
    }
    if (request.method != "GET" || request.body || request.archive) {
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());

    CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // An answer that breaks off, or breaks its own framing, is no answer: what came of it
    // cannot be told from a whole one.
    if (code == CURLE_ABORTED_BY_CALLBACK && body.ended) return fail(*body.ended);
    if (code != CURLE_OK && !(answer.capped && status != 0)) {
        std::string text = errorText[0] != '\0' ? errorText : curl_easy_strerror(code);
        return fail(text);
    }
    if (!answer.headersEnded) return fail("the answer broke off inside its headers");
    return HttpResponse{static_cast<int>(status), std::move(answer.body), answer.capped};
}

}  // namespace vesk::api
