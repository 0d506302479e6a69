#pragma once

#include <map>
#include <mutex>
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
    // http://127.0.0.1:PORT/api/v1
    std::string api() const;
    // "METHOD PATH" of every request received, in order, the path below the API address.
    std::vector<std::string> requests() const;

  private:
    void serve();
    void handle(int connection);

    int listener_ = -1;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::map<std::string, std::string> answers_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

}  // namespace vesk::testing
