/*
 * Pins down how far apart two words are counted to be, and which command, if any, is guessed for a
 * mistyped one. Both tests walk a table, and the guess is "none" whenever no single candidate
 * stands out.
 */
#include <gtest/gtest.h>

#include <string>

#include "main/nearest.hpp"

namespace vesk::entry {
namespace {

// Swapping two neighbours costs 1, so "deplyo" is 1 from "deploy". A swapped pair is not edited
// again: "ca" to "abc" costs 3, not the 2 of a swap followed by an insertion between the two. Both
// directions must agree.
TEST(EditDistance, CountsEditsAndSwapsOfNeighbours) {
    struct Case {
        std::string_view a, b;
        std::size_t distance;
    };
    const Case cases[] = {
        {"", "", 0},
        {"deploy", "deploy", 0},
        {"", "abc", 3},
        {"dryrun", "dry-run", 1},
        {"deplyo", "deploy", 1},
        {"ca", "abc", 3},
        {"folow", "follow", 1},
        {"kitten", "sitting", 3},
        {"abcdef", "badcfe", 3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(editDistance(c.a, c.b), c.distance) << c.a << " " << c.b;
        EXPECT_EQ(editDistance(c.b, c.a), c.distance) << c.b << " " << c.a;
    }
}

// "proj" is four edits from "projects" and is found as its beginning. "l" begins several commands,
// so none is guessed. It does not work the other way round: the long word begins with "deploy" and
// still matches nothing.
TEST(Nearest, FindsTheOneCloseCandidate) {
    const std::vector<std::string_view> commands = {
        "login",  "logout", "whoami", "projects", "ls",  "init", "create", "link",
        "unlink", "status", "deploy", "logs",     "env", "db",   "update"};
    struct Case {
        std::string_view typed;
        std::optional<std::string_view> meant;
    };
    const Case cases[] = {
        {"deplyo", "deploy"},
        {"Deploy", "deploy"},
        {"statsu", "status"},
        {"lgos", "logs"},
        {"updat", "update"},
        {"proj", "projects"},
        {"zzz", std::nullopt},
        {"l", std::nullopt},
        // As close to logs as to login: no guess.
        {"logi", std::nullopt},
        {"", std::nullopt},
        {"xx", std::nullopt},
        {std::string_view("deploy-deploy-deploy-deploy-deploy-deploy-deploy-deploy-deploy-deploy"),
         std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(nearest(c.typed, commands), c.meant) << c.typed;
}

}  // namespace
}  // namespace vesk::entry
