/*
 * Runs an HTTP or HTTPS server on the loopback address whose routes can be overridden by scripted
 * replies. handleRoot wraps a route so that the request is recorded, then offered to the scripts,
 * and reaches the handler only if none fits. handle adds the API prefix and the lock, and
 * handleUpload takes the same steps once a streamed body is complete. One mutex guards the
 * scripts, the recorded requests and the handlers' work on the state. Routes must be registered
 * before start, which puts catch-all routes behind them.
 */
#include "service.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <thread>

#include <httplib.h>

namespace vesk::local {

namespace {

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The request's target below the API base, with its query as the client sent it.
std::string targetOf(const httplib::Request& req) {
    std::string target = req.target;
    if (target.starts_with(kApiPrefix)) target.erase(0, std::string(kApiPrefix).size());
    return target;
}

// Without a query find gives npos, and substr then returns the whole target.
std::string pathOf(const std::string& target) {
    return target.substr(0, target.find('?'));
}

}  // namespace

// record stores names in lower case, so any spelling finds the header. A missing header and an
// empty one both give "".
std::string RecordedRequest::header(const std::string& name) const {
    auto it = headers.find(lower(name));
    return it == headers.end() ? "" : it->second;
}

Service::Service(Options options) : options_(std::move(options)) {
    // The certificate alone decides on TLS. root makes the same test, so the scheme it reports
    // agrees with the server.
    if (!options_.certFile.empty()) {
        server_ = std::make_unique<httplib::SSLServer>(options_.certFile.c_str(),
                                                       options_.keyFile.c_str());
    } else {
        server_ = std::make_unique<httplib::Server>();
    }
    // 2^34 bytes, which is 16 GiB.
    server_->set_payload_max_length(1ull << 34);
    // Without it every answer written in two parts waits out the client's delayed ACK (~40 ms).
    server_->set_tcp_nodelay(true);
    // The empty-body test leaves alone the 404 answers that routes wrote themselves, such as "no
    // such project".
    server_->set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (res.status == 404 && res.body.empty()) {
            sendError(res, 404, "not_found", "no such endpoint");
        }
    });
}

// Destroying a std::thread that is still joinable ends the program, so the listener is joined
// first.
Service::~Service() {
    stop();
}

// Returns the port in use, or a value of 0 or less when binding failed; no thread is running then.
int Service::start(int port) {
    // Last in line: requests that no stateful route takes. They are recorded and may be
    // scripted like the others.
    for (const char* method : {"GET", "POST", "PUT", "PATCH", "DELETE"}) {
        // The server tries patterns in the order they were added, so ".*" would swallow any route
        // registered before this call's turn had come, were it added earlier.
        handleRoot(method, ".*", [](const httplib::Request&, httplib::Response& res) {
            sendError(res, 404, "not_found", "no such endpoint");
        });
    }
    // Binding happens on the calling thread, so a port already in use is reported to the caller
    // rather than lost in the listener thread.
    if (port == 0) {
        port_ = server_->bind_to_any_port("127.0.0.1");
    } else {
        port_ = server_->bind_to_port("127.0.0.1", port) ? port : -1;
    }
    if (port_ <= 0) return port_;
    // The wait below returns control only once the server runs, so a stop that follows at once
    // finds a running server to end.
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return port_;
}

// After the join the thread is no longer joinable, so a second call, such as the destructor's,
// does nothing.
void Service::stop() {
    if (thread_.joinable()) {
        server_->stop();
        thread_.join();
    }
}

std::string Service::root() const {
    return std::string(options_.certFile.empty() ? "http" : "https") +
           "://127.0.0.1:" + std::to_string(port_);
}

std::string Service::api() const {
    return root() + kApiPrefix;
}

// A scripted reply is spent after one matching request; one added with always keeps answering.
void Service::script(const std::string& method, const std::string& target, Reply reply) {
    std::lock_guard lock(mutex_);
    scripted_.push_back({method, target, std::move(reply), false});
}

void Service::always(const std::string& method, const std::string& target, Reply reply) {
    std::lock_guard lock(mutex_);
    scripted_.push_back({method, target, std::move(reply), true});
}

// A lasting reply counts as used after its first match, and with no scripts at all the answer is
// true.
bool Service::scriptsUsed() const {
    std::lock_guard lock(mutex_);
    return std::all_of(scripted_.begin(), scripted_.end(),
                       [](const Scripted& s) { return s.used; });
}

// Returns a copy made under the lock, as the server's threads may be adding requests meanwhile.
std::vector<RecordedRequest> Service::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<RecordedRequest> Service::requests(const std::string& method,
                                               const std::string& path) const {
    std::lock_guard lock(mutex_);
    std::vector<RecordedRequest> out;
    for (const auto& r : requests_) {
        // "/apps" finds "/apps?limit=5" as well, while asking for "/apps?limit=5" finds that exact
        // query only.
        if (r.method == method && (r.target == path || pathOf(r.target) == path)) out.push_back(r);
    }
    return out;
}

// An upload passes its body separately, because a streamed body is not stored in req.body.
void Service::record(const httplib::Request& req, const std::string* body) {
    if (!options_.recordRequests) return;
    RecordedRequest r;
    r.method = req.method;
    r.target = targetOf(req);
    for (const auto& [name, value] : req.headers) r.headers[lower(name)] = value;
    r.body = body != nullptr ? *body : req.body;
    // The lock is taken just for the append; copying the headers and body needs none.
    std::lock_guard lock(mutex_);
    requests_.push_back(std::move(r));
}

bool Service::answerScripted(const httplib::Request& req, httplib::Response& res) {
    std::string target = targetOf(req);
    std::optional<Reply> reply;
    {
        std::lock_guard lock(mutex_);
        // The first fitting script wins, so two one-time replies for the same target answer the
        // first and second request in turn. A lasting reply hides those added after it for that
        // target.
        for (auto& s : scripted_) {
            if (s.method != req.method || (s.used && !s.sticky)) continue;
            // A script that names a query needs the exact target; one without a query accepts any.
            bool match = s.target.find('?') != std::string::npos ? s.target == target
                                                                 : s.target == pathOf(target);
            if (!match) continue;
            s.used = true;
            // Copied out so that the lock is free before the delay below, which would otherwise
            // hold up other requests.
            reply = s.reply;
            break;
        }
    }
    if (!reply) return false;
    if (reply->delay.count() > 0) std::this_thread::sleep_for(reply->delay);
    res.status = reply->status;
    for (const auto& [name, value] : reply->headers) res.set_header(name, value);
    // The length promised is one byte more than the body, so it is above zero even for an empty
    // one.
    if (reply->drop) {
        // A provider that fails makes the server close the connection with the body unsent.
        res.set_content_provider(
            reply->body.size() + 1, reply->contentType,
            [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
        return true;
    }
    res.set_content(reply->body, reply->contentType);
    return true;
}

void Service::handle(const std::string& method, const std::string& pattern, Handler handler) {
    handleRoot(method, std::string(kApiPrefix) + pattern,
               [this, handler](const httplib::Request& req, httplib::Response& res) {
                   // Taken only here, after recording and scripts have released it. Handlers
                   // therefore run one at a time and can change the state without locks of their
                   // own.
                   std::lock_guard lock(mutex_);
                   handler(req, res);
               });
}

void Service::handleRoot(const std::string& method, const std::string& pattern, Handler inner) {
    // Recorded and scripted here rather than before routing, where the body is not read yet.
    auto handler = [this, inner](const httplib::Request& req, httplib::Response& res) {
        record(req);
        if (!answerScripted(req, res)) inner(req, res);
    };
    // A method outside these five registers nothing.
    if (method == "GET") {
        server_->Get(pattern, handler);
    } else if (method == "POST") {
        server_->Post(pattern, handler);
    } else if (method == "PUT") {
        server_->Put(pattern, handler);
    } else if (method == "PATCH") {
        server_->Patch(pattern, handler);
    } else if (method == "DELETE") {
        server_->Delete(pattern, handler);
    }
}

// The opener and the sink's take run without the lock; only the sink's answer holds it. Work on
// the shared state therefore belongs in answer.
void Service::handleUpload(const std::string& pattern, UploadOpener open) {
    server_->Post(
        std::string(kApiPrefix) + pattern,
        [this, open](const httplib::Request& req, httplib::Response& res,
                     const httplib::ContentReader& read) {
            std::unique_ptr<UploadSink> sink = open(req);
            std::string kept;
            const auto start = std::chrono::steady_clock::now();
            std::int64_t taken = 0;
            // A body broken off before its end (the sender stopped, or its chunked framing
            // broke) is no upload: nothing is recorded or answered, as a real service would not.
            const bool whole = read([&](const char* data, std::size_t size) {
                if (options_.uploadRate > 0) {
                    // Reading no faster than the rate leaves the rest in the socket,
                    // and TCP holds the sender back.
                    taken += static_cast<std::int64_t>(size);
                    // The due time is counted from the start, so small delays do not add up. At
                    // 1,000,000 bytes per second, 500,000 bytes taken are due 500,000 microseconds
                    // in, half a second after the start.
                    std::this_thread::sleep_until(
                        start + std::chrono::microseconds(taken * 1000000 / options_.uploadRate));
                }
                // The body is still read to its end, but the sink receives none of it and the
                // recorded body stays empty.
                if (options_.discardUploads) return true;
                sink->take({data, size});
                if (options_.recordRequests) kept.append(data, size);
                return true;
            });
            if (!whole) return;
            record(req, &kept);
            if (answerScripted(req, res)) return;
            // Locking after the whole body has arrived keeps a slow upload from blocking the other
            // routes.
            std::lock_guard lock(mutex_);
            sink->answer(req, res);
        });
}

namespace {

// Whether a token of the service's own shape (header.payload.signature) is past its `exp`.
bool expired(const std::string& token) {
    // Answers true only when an expiry can be read and has been reached. A token without two dots,
    // or with an unreadable payload, counts as not expired; requireSignIn separately demands that
    // it is a known one.
    std::size_t first = token.find('.');
    std::size_t second = first == std::string::npos ? first : token.find('.', first + 1);
    if (second == std::string::npos) return false;
    static const std::string alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string payload;
    std::uint32_t bits = 0;
    int count = 0;
    // Each character adds six bits, and a byte is taken as soon as eight are waiting: two
    // characters make 12 bits, which give one byte and leave 4. Older bits shifted out of the top
    // have already been used.
    for (char c : token.substr(first + 1, second - first - 1)) {
        std::size_t at = alphabet.find(c);
        if (at == std::string::npos) return false;
        bits = bits << 6 | static_cast<std::uint32_t>(at);
        count += 6;
        if (count >= 8) {
            count -= 8;
            payload += static_cast<char>((bits >> count) & 0xFF);
        }
    }
    auto claims = nlohmann::json::parse(payload, nullptr, false);
    if (!claims.is_object() || !claims.contains("exp") || !claims["exp"].is_number_integer())
        return false;
    auto now = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::system_clock::now().time_since_epoch());
    // The second named by exp already counts as expired.
    return claims["exp"].get<std::int64_t>() <= now.count();
}

}  // namespace

// On false the 401 has been written, so the caller must return without answering again. A missing
// header, an unknown token and an expired one all get the same answer.
bool requireSignIn(Service& service, const httplib::Request& req, httplib::Response& res) {
    std::string auth = req.get_header_value("Authorization");
    const std::string prefix = "Bearer ";
    std::string token = auth.starts_with(prefix) ? auth.substr(prefix.size()) : "";
    if (!token.empty() && service.state().access.contains(token) && !expired(token)) return true;
    sendError(res, 401, "unauthorized", "your session has expired");
    return false;
}

void sendJson(httplib::Response& res, int status, const nlohmann::json& body) {
    res.status = status;
    res.set_content(body.dump(), "application/json");
}

void sendError(httplib::Response& res, int status, const std::string& code,
               const std::string& message) {
    sendJson(res, status, {{"error", {{"code", code}, {"message", message}}}});
}

// Exceptions are off, so malformed text gives a discarded value instead of a throw. Callers have
// to check the type before using it.
nlohmann::json bodyJson(const httplib::Request& req) {
    return nlohmann::json::parse(req.body, nullptr, false);
}

}  // namespace vesk::local
