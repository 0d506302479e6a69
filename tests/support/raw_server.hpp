#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// A loopback HTTP server that answers each request with exact bytes and then closes the
// connection: for answers that no real server library would send (cut short, broken encodings).
namespace vesk::testing {

class RawServer {
  public:
    RawServer();
    ~RawServer();
    RawServer(const RawServer&) = delete;
    RawServer& operator=(const RawServer&) = delete;

    // The bytes written, as they are, to every request for `path` (below the API address, without
    // its query). Other paths get an empty 404.
    void answer(const std::string& path, std::string bytes);

    // How an upload (a chunked POST) to a path is met: its body read up to `after` bytes as they
    // come over the connection, chunk framing and all (npos: to its last chunk); then, when
    // `held`, nothing more read or written until `release()`; then `bytes` written as the answer
    // and the rest of the body read and dropped, as services do so that the client sees the
    // answer, or without `bytes` the connection closed there.
    struct Upload {
        std::size_t after = 0;
        bool held = false;
        std::optional<std::string> bytes;
    };
    void upload(const std::string& path, Upload how);
    // Waits until an upload is held, as long as a test may wait for anything.
    bool waitHeld();
    // Lets held uploads go on.
    void release();
    // Body bytes of uploads read so far.
    std::size_t bodyTaken() const;
    // http://127.0.0.1:PORT/api/v1
    std::string api() const;
    // "METHOD PATH" of every request received, in order, the path below the API address.
    std::vector<std::string> requests() const;

  private:
    void serve();
    void handle(int connection);
    void meet(int connection, std::string body, const Upload& how);

    int listener_ = -1;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::map<std::string, std::string> answers_;
    std::vector<std::string> requests_;
    std::map<std::string, Upload> uploads_;
    std::size_t bodyTaken_ = 0;
    int connection_ = -1;  // the one being served
    bool stopping_ = false;
    bool holding_ = false;
    bool released_ = false;
    std::condition_variable changed_;
    std::thread thread_;
};

}  // namespace vesk::testing
