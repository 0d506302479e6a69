/*
 * Checks how a map of left-out names becomes one line: in byte order, cut after eight names, and
 * quoted with escapes where a name holds control bytes.
 */
#include <gtest/gtest.h>

#include "upload/left_out.hpp"

namespace vesk::upload {
namespace {

TEST(LeftOutList, ListsEightNamesThenCountsTheRest) {
    std::map<std::string, int> names;
    for (const char* n : {"node_modules/", ".env", "b.log", "a.log", "c.log", "d.log", "e.log"})
        names[n] = 1;
    EXPECT_EQ(leftOutList({{"x", 3}}), "x");
    names["f.log"] = 2;
    EXPECT_EQ(leftOutList(names), ".env, a.log, b.log, c.log, d.log, e.log, f.log, node_modules/");
    // The ninth name: a capital sorts before small letters, so node_modules/ is pushed off the
    // end.
    names["Z.log"] = 1;
    EXPECT_EQ(leftOutList(names),
              ".env, Z.log, a.log, b.log, c.log, d.log, e.log, f.log, and 1 more");
}

TEST(LeftOutList, NamesThatCouldDriveTheTerminalAreShownEscaped) {
    // Split after \x9b, or the escape would swallow the "2".
    EXPECT_EQ(leftOutList({{"\x1b]0;owned\x07.log", 1},
                           {"ok\x9b"
                            "2J.log",
                            1}}),
              R"("\x1b]0;owned\a.log", "ok\x9b2J.log")");
}

}  // namespace
}  // namespace vesk::upload
