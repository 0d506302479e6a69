#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

namespace vesk::testing {

// Makes a named pipe at `path`. False where the file system holds no named pipes (Windows keeps
// them in a namespace of their own), so that a test can skip what cannot happen there.
bool makeFifo(const std::filesystem::path& path);

// Frees whoever got stuck opening a named pipe for reading in this process: after `grace`, it
// opens the pipe for writing (which only succeeds once a reader waits) and closes it again, so
// the reader sees an empty file. A test of code that must not wait on the pipe then fails on its
// assertions instead of hanging.
class FifoRescue {
  public:
    explicit FifoRescue(std::filesystem::path path,
                        std::chrono::milliseconds grace = std::chrono::seconds(3));
    ~FifoRescue();

  private:
    std::atomic<bool> done_{false};
    std::thread thread_;
};

}  // namespace vesk::testing
