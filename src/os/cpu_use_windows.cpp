#include "os/cpu_use.hpp"

#include <windows.h>

namespace vesk::os {

namespace {

double seconds(const FILETIME& t) {
    ULARGE_INTEGER n;
    n.LowPart = t.dwLowDateTime;
    n.HighPart = t.dwHighDateTime;
    return static_cast<double>(n.QuadPart) / 1e7;  // in units of 100 ns
}

}  // namespace

std::optional<CpuUse> cpuUse() {
    FILETIME idle, kernel, user, created, exited, ownKernel, ownUser;
    if (!GetSystemTimes(&idle, &kernel, &user) ||
        !GetProcessTimes(GetCurrentProcess(), &created, &exited, &ownKernel, &ownUser)) {
        return std::nullopt;
    }
    CpuUse use;
    // The system's kernel time includes its idle time.
    use.system = seconds(kernel) + seconds(user) - seconds(idle);
    use.process = seconds(ownKernel) + seconds(ownUser);
    return use;
}

}  // namespace vesk::os
