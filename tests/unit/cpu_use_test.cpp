#include "os/cpu_use.hpp"

#include <chrono>

#include <gtest/gtest.h>

namespace vesk::os {
namespace {

TEST(CpuUse, CountsThisProcessAndTheWholeSystemAlike) {
    // The pace of the pack tells other programs' share of the processor by taking this
    // process's time from the system's: both must count the same work in the same unit.
    auto before = cpuUse();
    ASSERT_TRUE(before);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    volatile unsigned long long spin = 0;
    std::optional<CpuUse> after = before;
    while (after && after->process - before->process < 0.3 &&
           std::chrono::steady_clock::now() < giveUp) {
        for (int i = 0; i < 1'000'000; ++i) spin = spin + 1;
        after = cpuUse();
    }
    ASSERT_TRUE(after);
    const double own = after->process - before->process;
    const double all = after->system - before->system;
    EXPECT_GE(own, 0.3) << "this process's time did not grow while it worked";
    // The system counts in ticks of 10 ms.
    EXPECT_GE(all, own - 0.05) << "the system's time left out this process's work";
}

}  // namespace
}  // namespace vesk::os
