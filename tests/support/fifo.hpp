#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk::testing {

// Makes a named pipe at `path`.
inline void makeFifo(const std::filesystem::path& path) {
    std::filesystem::create_directories(path.parent_path());
    if (mkfifo(path.c_str(), 0644) != 0) throw std::runtime_error("mkfifo failed");
}

// Frees whoever got stuck opening a named pipe for reading in this process: after `grace`, it
// opens the pipe for writing (which only succeeds once a reader waits) and closes it again, so
// the reader sees an empty file. A test of code that must not wait on the pipe then fails on its
// assertions instead of hanging.
class FifoRescue {
  public:
    explicit FifoRescue(std::filesystem::path path,
                        std::chrono::milliseconds grace = std::chrono::seconds(3))
        : thread_([this, path = std::move(path), grace] {
              auto start = std::chrono::steady_clock::now();
              while (!done_) {
                  std::this_thread::sleep_for(std::chrono::milliseconds(20));
                  if (std::chrono::steady_clock::now() - start < grace) continue;
                  int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                  if (fd >= 0) ::close(fd);
              }
          }) {}
    ~FifoRescue() {
        done_ = true;
        thread_.join();
    }

  private:
    std::atomic<bool> done_{false};
    std::thread thread_;
};

}  // namespace vesk::testing
