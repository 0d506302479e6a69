#include "fifo.hpp"

namespace vesk::testing {

bool makeFifo(const std::filesystem::path&) {
    return false;
}

// No named pipe in the file system can hold anyone up.
FifoRescue::FifoRescue(std::filesystem::path, std::chrono::milliseconds) {}

FifoRescue::~FifoRescue() = default;

}  // namespace vesk::testing
