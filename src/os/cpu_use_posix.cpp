#include "os/cpu_use.hpp"

#include <cstdio>

#include <sys/resource.h>
#include <unistd.h>

namespace vesk::os {

std::optional<CpuUse> cpuUse() {
    // The first line of /proc/stat sums every core: user, nice, system, idle, iowait, irq,
    // softirq and steal time, in clock ticks. Idle and waiting for the disk are not busy.
    std::FILE* stat = std::fopen("/proc/stat", "re");
    if (stat == nullptr) return std::nullopt;
    unsigned long long user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0,
                       steal = 0;
    int got = std::fscanf(stat, "cpu %llu %llu %llu %llu %llu %llu %llu %llu", &user, &nice,
                          &system, &idle, &iowait, &irq, &softirq, &steal);
    std::fclose(stat);
    const long ticks = sysconf(_SC_CLK_TCK);
    if (got < 4 || ticks <= 0) return std::nullopt;
    rusage self{};
    if (getrusage(RUSAGE_SELF, &self) != 0) return std::nullopt;
    auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    CpuUse use;
    use.system = static_cast<double>(user + nice + system + irq + softirq + steal) /
                 static_cast<double>(ticks);
    use.process = seconds(self.ru_utime) + seconds(self.ru_stime);
    return use;
}

}  // namespace vesk::os
