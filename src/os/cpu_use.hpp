#pragma once

#include <optional>

namespace vesk::os {

// Processor time spent since the system started, in seconds summed over the cores: by every
// program on the machine, and by this process.
struct CpuUse {
    double system = 0;
    double process = 0;
};

// Nothing where the system does not tell.
std::optional<CpuUse> cpuUse();

}  // namespace vesk::os
