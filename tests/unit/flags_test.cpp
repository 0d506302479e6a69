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
        auto [value, rest, found] = takeFlag(c.args, "--project");
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(rest, c.rest);
    }
}

TEST(TakeBool, RemovesOnlyTheFirstMatch) {
    auto [present, rest, found] = takeBool({"x", "--follow", "-f", "--follow"}, {"--follow", "-f"});
    EXPECT_TRUE(present);
    EXPECT_EQ(rest, (Args{"x", "-f", "--follow"}));

    auto [absent, same, nowhere] = takeBool({"--yes=true", "y"}, {"--yes", "-y"});
    EXPECT_FALSE(absent);
    EXPECT_EQ(same, (Args{"--yes=true", "y"}));
}

TEST(EndOfOptions, NothingAfterTheFirstDoubleDashIsTaken) {
    const FlagCase flags[] = {
        {{"--", "--project", "web"}, "", {"--", "--project", "web"}},
        {{"--project", "--", "web"}, "", {"--project", "--", "web"}},
        {{"--project=web", "--", "--project=x"}, "web", {"--", "--project=x"}},
        {{"a", "--project", "-x", "--"}, "-x", {"a", "--"}},
    };
    for (const auto& c : flags) {
        auto [value, rest, found] = takeFlag(c.args, "--project");
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(rest, c.rest);
    }

    auto [present, rest, found] = takeBool({"x", "--", "-f"}, {"--follow", "-f"});
    EXPECT_FALSE(present);
    EXPECT_EQ(rest, (Args{"x", "--", "-f"}));
}

TEST(EndOfOptions, OperandsLoseOnlyTheFirstDoubleDash) {
    EXPECT_EQ(operands({"sql", "db", "--", "-1", "--"}), (Args{"sql", "db", "-1", "--"}));
    EXPECT_EQ(operands({"a", "b"}), (Args{"a", "b"}));
    EXPECT_EQ(operands({"--"}), Args{});
}

}  // namespace
}  // namespace vesk::commands
