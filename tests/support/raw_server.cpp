/*
 * Serves scripted bytes over loopback, one connection at a time, on a thread that the constructor
 * starts and the destructor joins. serve accepts a connection and handle reads its head; a path
 * registered through upload goes on to meet, while others get their stored answer or a 404. The
 * test's thread and the server's share the maps, the request list and the flags under mutex_, and
 * changed_ signals both that an upload is held and that it may go on. Answers should be registered
 * before the request that needs them.
 */
#include "raw_server.hpp"

#include <strings.h>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vesk::testing {

namespace {

constexpr std::string_view kPrefix = "/api/v1";

// MSG_NOSIGNAL turns a client that has gone away into a failed send instead of a SIGPIPE; the rest
// of the bytes is then dropped.
void writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

// The declared body length of a request head, 0 when none is given.
std::size_t contentLength(const std::string& head) {
    // The search moves past a line break before it compares, so the request line is never taken
    // for a header. strtoul skips the blanks after the colon.
    std::size_t at = 0;
    while ((at = head.find("\r\n", at)) != std::string::npos) {
        at += 2;
        constexpr std::string_view name = "content-length:";
        if (strncasecmp(head.c_str() + at, name.data(), name.size()) == 0) {
            return std::strtoul(head.c_str() + at + name.size(), nullptr, 10);
        }
    }
    return 0;
}

// Whether a chunked body is complete: its chunks, read from the first, reach the last one.
bool lastChunkIn(const std::string& body) {
    std::size_t at = 0;
    // For "5\r\nhello\r\n0\r\n\r\n" the first size line ends at 1, so the next chunk starts at 1 +
    // 2 + 5 + 2 = 10. Its size is 0 and its line ends at 11, so the body is complete at 11 + 4 =
    // 15 bytes.
    for (;;) {
        std::size_t lineEnd = body.find("\r\n", at);
        if (lineEnd == std::string::npos) return false;
        std::size_t size = std::strtoul(body.c_str() + at, nullptr, 16);
        if (size == 0) return body.size() >= lineEnd + 4;
        at = lineEnd + 2 + size + 2;
        if (at > body.size()) return false;
    }
}

}  // namespace

// Binds to port 0, which lets the system pick a free port, and reads the choice back with
// getsockname. The socket listens before the thread starts, so a client can connect as soon as the
// constructor returns.
RawServer::RawServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) throw std::runtime_error("socket failed");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        ::close(listener_);
        throw std::runtime_error("cannot listen on loopback");
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
}

RawServer::~RawServer() {
    // A held upload would otherwise keep the thread waiting, and the join below would not return.
    release();
    {
        // Wakes a read from a client that keeps its connection.
        std::lock_guard lock(mutex_);
        if (connection_ >= 0) ::shutdown(connection_, SHUT_RDWR);
        // Set under the same lock as the shutdown: a connection already published is shut down
        // here, and one accepted later is shut down by serve when it sees the flag.
        stopping_ = true;
    }
    // Wakes the accept call so that the thread ends.
    ::shutdown(listener_, SHUT_RDWR);
    // The listener is closed after the join, so the thread cannot call accept on a number that has
    // been reused.
    thread_.join();
    ::close(listener_);
}

void RawServer::answer(const std::string& path, std::string bytes) {
    std::lock_guard lock(mutex_);
    answers_[path] = std::move(bytes);
}

// Takes precedence over an answer stored for the same path, since handle looks here first.
void RawServer::upload(const std::string& path, Upload how) {
    std::lock_guard lock(mutex_);
    uploads_[path] = std::move(how);
}

// False means that two minutes passed. The flag is not cleared again, so after the first held
// upload this returns at once.
bool RawServer::waitHeld() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::minutes(2), [&] { return holding_; });
}

// Lasting: released_ stays set, so uploads marked as held that come later do not stop either.
void RawServer::release() {
    {
        std::lock_guard lock(mutex_);
        released_ = true;
    }
    changed_.notify_all();
}

std::size_t RawServer::bodyTaken() const {
    std::lock_guard lock(mutex_);
    // Includes chunk framing and body bytes that arrived together with the head, but not what meet
    // drops after its answer.
    return bodyTaken_;
}

std::string RawServer::api() const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(kPrefix);
}

std::vector<std::string> RawServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

// Requests are met strictly in turn: while an upload is held, further clients wait in the listen
// queue.
void RawServer::serve() {
    for (;;) {
        int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) return;
        {
            std::lock_guard lock(mutex_);
            if (stopping_) ::shutdown(connection, SHUT_RDWR);
            connection_ = connection;
        }
        handle(connection);
        {
            std::lock_guard lock(mutex_);
            // Cleared before the close, so the destructor cannot shut down a descriptor number
            // that already belongs to something else.
            connection_ = -1;
        }
        ::close(connection);
    }
}

// Takes one request from the connection. "GET /api/v1/a?b=1 HTTP/1.1" gives the method "GET", the
// target "/api/v1/a?b=1" and the path "/a", which is the key for both maps. A client that closes
// before its request is complete gets no answer.
void RawServer::handle(int connection) {
    std::string received;
    char buffer[4096];
    std::size_t headEnd;
    while ((headEnd = received.find("\r\n\r\n")) == std::string::npos) {
        ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
        if (n <= 0) return;
        received.append(buffer, static_cast<std::size_t>(n));
    }
    std::string head = received.substr(0, headEnd);
    std::string line = head.substr(0, head.find("\r\n"));
    std::string method = line.substr(0, line.find(' '));
    std::string target = line.substr(method.size() + 1);
    target = target.substr(0, target.find(' '));
    std::string path = target.substr(0, target.find('?'));
    if (path.starts_with(kPrefix)) path.erase(0, kPrefix.size());
    std::optional<Upload> upload;
    {
        std::lock_guard lock(mutex_);
        if (auto it = uploads_.find(path); it != uploads_.end()) {
            // An upload is recorded as soon as its head is read, so it is listed even while its
            // body is held; other requests are recorded after their body.
            requests_.push_back(method + " " + path);
            // Copied, so that the lock is not kept while the body is read.
            upload = it->second;
        }
    }
    if (upload) return meet(connection, received.substr(headEnd + 4), *upload);

    // The whole request is read first, so that closing does not reset the connection.
    std::size_t want = headEnd + 4 + contentLength(head);
    while (received.size() < want) {
        ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
        if (n <= 0) return;
        received.append(buffer, static_cast<std::size_t>(n));
    }

    std::string bytes = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(method + " " + path);
        if (auto it = answers_.find(path); it != answers_.end()) bytes = it->second;
    }
    writeAll(connection, bytes);
    ::shutdown(connection, SHUT_WR);
}

// `body` starts with whatever came in the same reads as the head, so it may already hold more than
// `after` bytes, and then the loop reads nothing.
void RawServer::meet(int connection, std::string body, const Upload& how) {
    auto count = [&](std::size_t n) {
        std::lock_guard lock(mutex_);
        bodyTaken_ += n;
    };
    count(body.size());
    char buffer[4096];
    const bool toTheEnd = how.after == std::string::npos;
    while (toTheEnd ? !lastChunkIn(body) : body.size() < how.after) {
        // Never asks for more than is due: with `after` 5000 and 1000 bytes present, the first
        // read asks for min(4096, 4000) = 4000.
        std::size_t want =
            toTheEnd ? sizeof buffer : std::min(sizeof buffer, how.after - body.size());
        ssize_t n = ::recv(connection, buffer, want, 0);
        if (n <= 0) return;
        body.append(buffer, static_cast<std::size_t>(n));
        count(static_cast<std::size_t>(n));
    }
    if (how.held) {
        std::unique_lock lock(mutex_);
        holding_ = true;
        changed_.notify_all();
        // Waiting gives up the mutex, which release() needs in order to set the flag.
        changed_.wait(lock, [&] { return released_; });
    }
    // Returning without an answer leaves serve to close the connection.
    if (!how.bytes) return;
    writeAll(connection, *how.bytes);
    ::shutdown(connection, SHUT_WR);
    // Read to the end: closing with bytes unread would reset the connection before the client
    // has read the answer.
    while (::recv(connection, buffer, sizeof buffer, 0) > 0) {
    }
}

}  // namespace vesk::testing
