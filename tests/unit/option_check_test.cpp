#include <gtest/gtest.h>

#include <set>

#include "main/command_table.hpp"
#include "main/option_check.hpp"

namespace vesk::entry {
namespace {

struct CheckCase {
    commands::Args line;  // the command word first
    std::string error;    // empty: accepted
};

TEST(OptionCheck, RefusesWordsThatLookLikeOptionsTheCommandDoesNotTake) {
    const CheckCase cases[] = {
        {{"logs", "--folow"}, R"(unknown option "--folow" for vesk logs: run vesk logs --help)"},
        {{"logs", "-f", "--build", "--project", "web"}, ""},
        {{"logs", "--project=web", "--follow", "--follow"}, ""},
        // The switches are taken first, so --project is left without a value and is ignored.
        {{"logs", "--project", "--build"}, ""},
        // A value may begin with "-".
        {{"status", "--project", "-web"}, ""},
        {{"status", "--project"}, ""},
        {{"status", "--project="}, ""},
        {{"deploy", "--dry-runn"},
         R"(unknown option "--dry-runn" for vesk deploy: run vesk deploy --help)"},
        {{"deploy", "--dry-run", "--json", "--new", "--detach"}, ""},
        {{"whoami", "--json"}, ""},
        {{"ls", "--json", "--jsonl"}, R"(unknown option "--jsonl" for vesk ls: run vesk ls --help)"},
        {{"logs", "--build", "--json", "--project", "web"}, ""},
        {{"db", "sql", "main", "SELECT", "--json"}, ""},
        {{"deploy", "--yes=true"},
         R"(unknown option "--yes=true" for vesk deploy: run vesk deploy --help)"},
        {{"deploy", "-y", "--new", "--yes"}, ""},
        {{"ls", "-a"}, R"(unknown option "-a" for vesk ls: run vesk ls --help)"},
        {{"whoami", "extra", "words"}, ""},
        {{"init", "--new"}, ""},
        {{"update", "--check", "-"},
         R"(unknown option "-" for vesk update: run vesk update --help)"},
        {{"db", "sql", "main", "SELECT", "-1"},
         R"(unknown option "-1" for vesk db: run vesk db --help)"},
        {{"db", "sql", "main", "--", "SELECT", "-1"}, ""},
        // Only db reads standard input for a lone "-".
        {{"db", "sql", "main", "-"}, ""},
        {{"env", "set", "--", "--project=x"}, ""},
        {{"env", "--project", "web", "set", "A=-1"}, ""},
        {{"login", "--api=https://x", "--apii"},
         R"(unknown option "--apii" for vesk login: run vesk login --help)"},
        {{"link", "-\"x\\"}, R"(unknown option "-\"x\\" for vesk link: run vesk link --help)"},
    };
    for (const auto& c : cases) {
        const Command* command = findCommand(c.line.front());
        ASSERT_NE(command, nullptr) << c.line.front();
        const commands::Args words(c.line.begin() + 1, c.line.end());
        auto checked = checkOptions(*command, c.line.front(), words);
        EXPECT_EQ(checked ? "" : checked.error().text(), c.error) << testing::PrintToString(c.line);
    }
}

TEST(OptionCheck, HelpCountsOnlyBeforeTheEndOfOptions) {
    EXPECT_TRUE(asksForHelp({"--help"}));
    EXPECT_TRUE(asksForHelp({"set", "KEY", "-h"}));
    EXPECT_TRUE(asksForHelp({"--project", "-h"}));
    EXPECT_FALSE(asksForHelp({"set", "--", "-h"}));
    EXPECT_FALSE(asksForHelp({"--helpme", "help"}));
    EXPECT_FALSE(asksForHelp({}));
}

TEST(CommandTable, EveryWordNamesOneCommand) {
    std::set<std::string_view> seen;
    for (const Command& command : commandTable()) {
        EXPECT_FALSE(command.summary.empty()) << command.word();
        EXPECT_TRUE(command.about.ends_with('\n')) << command.word();
        for (std::string_view word : command.words) {
            EXPECT_TRUE(seen.insert(word).second) << word;
            EXPECT_EQ(findCommand(word), &command);
        }
        for (const Option& option : command.options) {
            EXPECT_TRUE(option.name.starts_with("--")) << option.name;
            EXPECT_TRUE(option.alias.empty() ||
                        (option.alias.size() == 2 && option.alias[0] == '-'));
        }
    }
    EXPECT_EQ(findCommand("Deploy"), nullptr);
}

}  // namespace
}  // namespace vesk::entry
