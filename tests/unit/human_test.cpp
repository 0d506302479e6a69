#include <gtest/gtest.h>

#include "upload/human.hpp"

namespace vesk::upload {
namespace {

TEST(Human, BoundariesAndHalfWayRounding) {
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "0 B"},
        {1, "1 B"},
        {1023, "1023 B"},
        {1024, "1 KB"},
        {1535, "1 KB"},
        {1536, "2 KB"},  // 1.5: the even neighbour is 2
        {2560, "2 KB"},  // 2.5: the even neighbour is 2
        {3584, "4 KB"},  // 3.5
        {2561, "3 KB"},
        {1048575, "1024 KB"},
        {1048576, "1.0 MB"},
        {5505024, "5.2 MB"},  // 5.25 MiB
        {5767168, "5.5 MB"},
        {5636096, "5.4 MB"},  // 5.375 MiB
        {6029312, "5.8 MB"},  // 5.75 MiB: the even neighbour is 5.8
        {1048576LL * 1024, "1024.0 MB"},
        {1048576LL * 1024 * 1024 * 3, "3145728.0 MB"},
        {-5, "-5 B"},
    };
    for (const auto& [n, want] : cases) EXPECT_EQ(human(n), want) << n;
}

}  // namespace
}  // namespace vesk::upload
