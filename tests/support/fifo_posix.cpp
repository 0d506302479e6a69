/*
 * Makes named pipes and runs a thread that releases readers stuck opening one, polling until its
 * owner is destroyed.
 */
#include "fifo.hpp"

#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk::testing {

bool makeFifo(const std::filesystem::path& path) {
    std::filesystem::create_directories(path.parent_path());
    if (mkfifo(path.c_str(), 0644) != 0) throw std::runtime_error("mkfifo failed");
    return true;
}

FifoRescue::FifoRescue(std::filesystem::path path, std::chrono::milliseconds grace)
    : thread_([this, path = std::move(path), grace] {
          auto start = std::chrono::steady_clock::now();
          while (!done_) {
              std::this_thread::sleep_for(std::chrono::milliseconds(20));
              if (std::chrono::steady_clock::now() - start < grace) continue;
              // Without O_NONBLOCK this open would itself wait for a reader, and the destructor's
              // join could then hang.
              int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
              if (fd >= 0) ::close(fd);
          }
      }) {}

FifoRescue::~FifoRescue() {
    // Set before joining, as the thread's loop ends only on this flag.
    done_ = true;
    thread_.join();
}

}  // namespace vesk::testing
