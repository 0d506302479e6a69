/*
 * Counts the set bits of the process's affinity mask, or else asks the standard library.
 */
#include "os/cores.hpp"

#include <windows.h>

#include <bit>
#include <thread>

namespace vesk::os {

unsigned usableCores() {
    DWORD_PTR process = 0, system = 0;
    // Windows reports a zero mask for a process whose threads span several processor groups.
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0)
        return static_cast<unsigned>(std::popcount(static_cast<unsigned long long>(process)));
    unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? n : 1;
}

}  // namespace vesk::os
