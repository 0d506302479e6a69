#include <gtest/gtest.h>

#include "commands/flags.hpp"

namespace vesk::commands {
namespace {

struct FlagCase {
    Args args;
    std::string value;
    Args rest;
};

TEST(TakeFlag, TakesTheFirstOccurrenceInEitherForm) {
    const FlagCase cases[] = {
        {{"a", "--project", "web", "b"}, "web", {"a", "b"}},
        {{"--project=web", "b"}, "web", {"b"}},
        {{"--project="}, "", {}},
        {{"a", "--project"}, "", {"a", "--project"}},
        {{"--project", "--build"}, "--build", {}},
        {{"--project", "x", "--project", "y"}, "x", {"--project", "y"}},
        {{"--projects", "x"}, "", {"--projects", "x"}},
        {{}, "", {}},
    };
    for (const auto& c : cases) {
        auto [value, rest] = takeFlag(c.args, "--project");
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(rest, c.rest);
    }
}

TEST(TakeBool, RemovesOnlyTheFirstMatch) {
    auto [present, rest] = takeBool({"x", "--follow", "-f", "--follow"}, {"--follow", "-f"});
    EXPECT_TRUE(present);
    EXPECT_EQ(rest, (Args{"x", "-f", "--follow"}));

    auto [absent, same] = takeBool({"--yes=true", "y"}, {"--yes", "-y"});
    EXPECT_FALSE(absent);
    EXPECT_EQ(same, (Args{"--yes=true", "y"}));
}

}  // namespace
}  // namespace vesk::commands
