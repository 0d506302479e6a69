/*
 * Counts the cores in the affinity mask, falling back to the hardware count and finally to 1.
 */
#include "os/cores.hpp"

#include <sched.h>

#include <thread>

namespace vesk::os {

unsigned usableCores() {
#if defined(CPU_COUNT)
    cpu_set_t set;
    CPU_ZERO(&set);
    // The call fails where the kernel's mask is larger than cpu_set_t.
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        int n = CPU_COUNT(&set);
        if (n > 0) return static_cast<unsigned>(n);
    }
#endif
    unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? n : 1;
}

}  // namespace vesk::os
