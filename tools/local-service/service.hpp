#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "state.hpp"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

// A stand-in for the Orvandi service on loopback: stateful endpoints for the demo and for trying
// the client by hand, and for tests scripted replies and a record of every request.
namespace vesk::local {

struct RecordedRequest {
    std::string method;
    std::string target;                          // the path below the API base, with its query
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;                            // chunked bodies joined

    std::string header(const std::string& name) const;
};

// What an upload route makes of its body while the body is still arriving: `take` gets each
// piece on the thread reading the socket, without the lock; `answer` runs with the lock held once
// the whole body is in. Dropped unanswered when a scripted reply answers instead.
class UploadSink {
  public:
    virtual ~UploadSink() = default;
    virtual void take(std::string_view piece) = 0;
    virtual void answer(const httplib::Request& req, httplib::Response& res) = 0;
};

struct Reply {
    int status = 200;
    std::string body;
    std::chrono::milliseconds delay{0};
    std::string contentType = "application/json";
    std::vector<std::pair<std::string, std::string>> headers;
    // Close the connection after the headers, before the body: the answer breaks off as over a
    // connection that dropped.
    bool drop = false;
};

struct Options {
    // Approve device sign-ins at once, without anyone opening the approval page.
    bool autoApprove = false;
    // Serve HTTPS with this certificate and key (PEM files).
    std::string certFile = {};
    std::string keyFile = {};
    // Keep every request for tests to read back; the long-running executable keeps none, so
    // that repeated uploads do not pile up in memory.
    bool recordRequests = true;
    // A folder of release files with their SHA256SUMS (what `make dist` writes): served at
    // /releases/NAME and named, with `releaseVersion`, in the version answer.
    std::string releasesDir = {};
    std::string releaseVersion = {};
    // For timing uploads: read an upload's body and drop it unread (the deployment is ready at
    // once), and read bodies no faster than this many bytes a second (0: as fast as they come),
    // as a slow uplink would let them through.
    bool discardUploads = false;
    std::int64_t uploadRate = 0;
};

// The path prefix below which the API lives.
inline constexpr const char* kApiPrefix = "/api/v1";

class Service {
  public:
    explicit Service(Options options = {});
    ~Service();
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    // Listens on 127.0.0.1 (a free port when `port` is 0) and serves on a thread of its own.
    int start(int port = 0);
    void stop();
    int port() const { return port_; }
    // The base address of the root ("http://127.0.0.1:PORT").
    std::string root() const;
    // The API base address the client is pointed at (root + "/api/v1").
    std::string api() const;

    // Scripts the next answer to METHOD and TARGET (the path below the API base; with a query it
    // matches only that query, without one it matches any). Replies are used once each, in order.
    void script(const std::string& method, const std::string& target, Reply reply);
    // Like script, but the reply answers every matching request from now on.
    void always(const std::string& method, const std::string& target, Reply reply);
    // Whether every scripted reply was used.
    bool scriptsUsed() const;
    std::vector<RecordedRequest> requests() const;
    std::vector<RecordedRequest> requests(const std::string& method, const std::string& path) const;

    // The stateful model, for handlers (they run with the mutex held); from outside a handler,
    // go through `edit`.
    State& state() { return state_; }
    std::mutex& mutex() { return mutex_; }
    // Runs `fn` on the state with the mutex held, as a handler would, and returns a copy of what
    // it returns: nothing `fn` hands back still points into the state once the lock is gone.
    template <class Fn>
    auto edit(Fn&& fn) {
        std::lock_guard lock(mutex_);
        return std::forward<Fn>(fn)(state_);
    }
    const Options& options() const { return options_; }

    // Registers a stateful handler for METHOD and a path pattern below the API base (httplib
    // regex syntax). Handlers run with the mutex held.
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
    void handle(const std::string& method, const std::string& pattern, Handler handler);
    // Registers a handler outside the API base (pages, release files).
    void handleRoot(const std::string& method, const std::string& pattern, Handler handler);
    // Registers a POST route below the API base that reads its body as it arrives, for uploads
    // of any size: `open` makes the sink for each request. Recorded and scripted like the others.
    using UploadOpener = std::function<std::unique_ptr<UploadSink>(const httplib::Request&)>;
    void handleUpload(const std::string& pattern, UploadOpener open);

  private:
    struct Scripted {
        std::string method;
        std::string target;
        Reply reply;
        bool sticky;
        bool used = false;
    };

    bool answerScripted(const httplib::Request& req, httplib::Response& res);
    void record(const httplib::Request& req, const std::string* body = nullptr);

    Options options_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::deque<Scripted> scripted_;
    std::vector<RecordedRequest> requests_;
    State state_;
};

// Whether the request carries a bearer token the service issued; answers 401 itself when not.
// Call with the mutex held (as handlers are).
bool requireSignIn(Service& service, const httplib::Request& req, httplib::Response& res);

// JSON helpers for handlers.
void sendJson(httplib::Response& res, int status, const nlohmann::json& body);
void sendError(httplib::Response& res, int status, const std::string& code,
               const std::string& message);
// The request body as JSON; a discarded value when it is not JSON.
nlohmann::json bodyJson(const httplib::Request& req);

}  // namespace vesk::local
