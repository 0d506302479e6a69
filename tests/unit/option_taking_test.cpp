/*
 * Checks how options are lifted out of a command line and which words remain for the command. The
 * first test goes through commandLine and reads the result as a handler does, with has(), value()
 * and words(). The second looks at what takeOptions itself returns, and the third at names that
 * the command table does not know.
 */
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>

#include "main/option_taking.hpp"

namespace vesk::entry {
namespace {

using commands::Args;

struct TakingCase {
    Args line;  // the command word first
    // What the handler reads: each option named here as has() and value() give it.
    std::map<std::string, std::pair<bool, std::string>> options;
    Args words;  // what the options left
};

// The command's own order decides, not the order typed, and an option is taken once. In "status
// --project x --project y" the first pair is taken and "--project y" stays among the words. A
// switch matches by name or alias, so -f uses up --follow and the second --follow is left. With
// --why, an empty "--why=" does not settle the option: a bare --why after it still counts, and
// both words are gone. A following "--" is not taken as its value.
TEST(OptionTaking, TakesEachOptionOnceInTheCommandsOrder) {
    const TakingCase cases[] = {
        {{"status", "x", "--project", "a1", "y"}, {{"--project", {true, "a1"}}}, {"x", "y"}},
        {{"status", "x", "--project=a1", "y"}, {{"--project", {true, "a1"}}}, {"x", "y"}},
        // An empty value is no value, though its word is taken.
        {{"status", "--project="}, {{"--project", {false, ""}}}, {}},
        // Last, it names nothing and stays among the words.
        {{"status", "extra", "--project"}, {{"--project", {false, ""}}}, {"extra", "--project"}},
        // --json is taken before --project, which would otherwise take it as its value.
        {{"status", "--project", "--json"},
         {{"--json", {true, ""}}, {"--project", {false, ""}}},
         {"--project"}},
        {{"logs", "--project", "--build"},
         {{"--build", {true, ""}}, {"--project", {false, ""}}, {"--follow", {false, ""}}},
         {"--project"}},
        {{"logs", "-f", "--follow", "--project", "a1"},
         {{"--follow", {true, ""}}, {"--project", {true, "a1"}}},
         {"--follow"}},
        {{"logs", "--project", "a1", "--follow=yes"},
         {{"--follow", {false, ""}}, {"--project", {true, "a1"}}},
         {"--follow=yes"}},
        {{"status", "--project", "x", "--project", "y"},
         {{"--project", {true, "x"}}},
         {"--project", "y"}},
        // Nothing after "--" is an option.
        {{"env", "set", "--", "--project=x"},
         {{"--project", {false, ""}}},
         {"set", "--", "--project=x"}},
        {{"env", "--project", "set", "A=1"}, {{"--project", {true, "set"}}}, {"A=1"}},
        {{"deploy", "--yes=true", "-y"}, {{"--yes", {true, ""}}}, {"--yes=true"}},
        {{"deploy", "--dry-run", "--why", "a", "b"},
         {{"--dry-run", {true, ""}}, {"--why", {true, "a"}}},
         {"b"}},
        // --why stands alone too: its paths are then the other words.
        {{"deploy", "--dry-run", "a", "--why"}, {{"--why", {true, ""}}}, {"a"}},
        {{"deploy", "--why", "--", "-x"}, {{"--why", {true, ""}}}, {"--", "-x"}},
        {{"deploy", "--why=", "--why"}, {{"--why", {true, ""}}}, {}},
        {{"deploy", "--why", "a", "--why", "b"}, {{"--why", {true, "a"}}}, {"b"}},
        {{"deploy", "--why="}, {{"--why", {false, ""}}}, {}},
        {{"db", "sql", "main", "SELECT", "--json"},
         {{"--json", {true, ""}}},
         {"sql", "main", "SELECT"}},
        {{"__complete", "--project", "web", "variables"},
         {{"--project", {true, "web"}}},
         {"variables"}},
    };
    for (const auto& c : cases) {
        // Without the command word, which commandLine takes separately.
        const Args given(c.line.begin() + 1, c.line.end());
        const commands::CommandLine line = commandLine(c.line.front(), given);
        const std::string shown = ::testing::PrintToString(c.line);
        for (const auto& [name, expected] : c.options) {
            EXPECT_EQ(line.has(name), expected.first) << shown << " " << name;
            EXPECT_EQ(line.value(name), expected.second) << shown << " " << name;
        }
        EXPECT_EQ(line.words(), c.words) << shown;
        // given() keeps the words as typed, whatever the options took out of words().
        EXPECT_EQ(line.given(), given) << shown;
    }
}

// A place is the index of a remaining word in the list passed in. Of --project x -f y -- z, the
// words at 0, 1 and 2 are taken, so y, "--" and z keep 3, 4 and 5. That lets a later check see
// what stood before a word.
TEST(OptionTaking, PlacesFollowTheWordsThatRemain) {
    const Command& logs = *findCommand("logs");
    const Taking taking = takeOptions(logs, {"--project", "x", "-f", "y", "--", "z"});
    EXPECT_EQ(taking.line.words(), (Args{"y", "--", "z"}));
    EXPECT_EQ(taking.places, (std::vector<std::size_t>{3, 4, 5}));
    // found follows the command's order, so --follow comes first though it was typed last, and -f
    // is reported under its full name. The size is asserted first because the lines below index
    // into it.
    ASSERT_EQ(taking.found.size(), 2u);
    EXPECT_EQ(taking.found[0]->name, "--follow");
    EXPECT_EQ(taking.found[1]->name, "--project");
}

// A misspelt option name in a handler throws instead of reading as "not given", which would go
// unnoticed. The same holds for --follow, which status does not have, and for a command word that
// is not in the table. The casts to void discard the results on purpose.
TEST(OptionTaking, AnOptionTheCommandDoesNotDeclareIsABug) {
    const commands::CommandLine line = commandLine("status", {"--json"});
    EXPECT_THROW((void)line.has("--jsno"), std::logic_error);
    EXPECT_THROW((void)line.value("--follow"), std::logic_error);
    EXPECT_THROW((void)commandLine("Status", {}), std::logic_error);
}

}  // namespace
}  // namespace vesk::entry
