/*
 * Checks what is said about words a command does not take: the exact refusal, and the hint that
 * ends it. Each case goes the way of a real command line: findCommand looks up the command,
 * takeOptions removes the options it declares, and checkArguments judges what is left. The later
 * tests cover the request for help and the command table that all of this reads from. An accepted
 * line is written as an empty error, so one comparison serves both outcomes.
 */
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

// A word left over that begins with "-" is refused as an unknown option. The exceptions are words
// after "--" and a lone "-", which counts as an argument: update refuses it as such and db takes
// it. A switch given a value, as in --yes=true, is not recognised as the switch and is refused
// too. Repeating a known option is accepted, and so is --project with no value or an empty one.
TEST(OptionCheck, RefusesWordsThatLookLikeOptionsTheCommandDoesNotTake) {
    const CheckCase cases[] = {
        {{"logs", "--folow"}, R"(unknown option "--folow" for vesk logs: did you mean --follow?)"},
        {{"logs", "-f", "--build", "--project", "web"}, ""},
        {{"logs", "--project=web", "--follow", "--follow"}, ""},
        // The switches are taken first, so --project is left without a value and is ignored.
        {{"logs", "--project", "--build"}, ""},
        // A value may begin with "-".
        {{"status", "--project", "-web"}, ""},
        {{"status", "--project"}, ""},
        {{"status", "--project="}, ""},
        {{"deploy", "--dry-runn"},
         R"(unknown option "--dry-runn" for vesk deploy: did you mean --dry-run?)"},
        {{"deploy", "--dry-run", "--json", "--new", "--detach"}, ""},
        {{"whoami", "--json"}, ""},
        {{"ls", "--json", "--jsonl"}, R"(unknown option "--jsonl" for vesk ls: did you mean --json?)"},
        {{"logs", "--build", "--json", "--project", "web"}, ""},
        {{"db", "sql", "main", "SELECT", "--json"}, ""},
        {{"deploy", "--yes=true"},
         R"(unknown option "--yes=true" for vesk deploy: did you mean --yes?)"},
        {{"deploy", "-y", "--new", "--yes"}, ""},
        {{"ls", "-a"}, R"(unknown option "-a" for vesk ls: run vesk ls --help)"},
        {{"whoami", "extra", "words"},
         R"(unexpected argument "extra" for vesk whoami: run vesk whoami --help)"},
        {{"init", "--new"}, ""},
        {{"update", "--check", "-"},
         R"(unexpected argument "-" for vesk update: --check takes no value (run vesk update --help))"},
        {{"db", "sql", "main", "SELECT", "-1"},
         R"(unknown option "-1" for vesk db: run vesk db --help)"},
        {{"db", "sql", "main", "--", "SELECT", "-1"}, ""},
        // Only db reads standard input for a lone "-".
        {{"db", "sql", "main", "-"}, ""},
        {{"env", "set", "--", "--project=x"}, ""},
        {{"env", "--project", "web", "set", "A=-1"}, ""},
        {{"login", "--api=https://x", "--apii"},
         R"(unknown option "--apii" for vesk login: did you mean --api?)"},
        {{"link", "-\"x\\"}, R"(unknown option "-\"x\\" for vesk link: run vesk link --help)"},
    };
    for (const auto& c : cases) {
        const Command* command = findCommand(c.line.front());
        // Stops the test on a command word missing from the table, before the pointer is
        // dereferenced below.
        ASSERT_NE(command, nullptr) << c.line.front();
        // The command word is cut off, since takeOptions expects just what follows it.
        const commands::Args words(c.line.begin() + 1, c.line.end());
        // The word goes in beside the command because one command can have several words, and the
        // error has to name the one typed.
        auto checked = checkArguments(*command, c.line.front(), takeOptions(*command, words));
        // Success is mapped to the empty string, the mark of an accepted line in the table.
        EXPECT_EQ(checked ? "" : checked.error().text(), c.error) << testing::PrintToString(c.line);
    }
}

// Each command has its own limit on plain words: status takes none, deploy and link one, while env
// set and db sql take several. The first word too many is the one named. The "--" itself is not
// counted, so in "deploy a -- b" the surplus word is b. An env action that does not exist passes
// here, as this check leaves it alone.
TEST(OptionCheck, RefusesWordsBeyondWhatTheCommandTakes) {
    // The hint depends on the surplus word. Right after a switch, the switch is said to take no
    // value. Otherwise a lone word may be offered as the value of --project, or of --api if it is
    // a web address, but not if it has a space or the option was already given. In "logs --project
    // d9 --build d9" the second d9 is blamed on --build, so the word has to be traced by its place
    // and not by its text.
    const CheckCase cases[] = {
        {{"status", "other"},
         R"(unexpected argument "other" for vesk status: did you mean --project other?)"},
        {{"status", "--project", "a", "b"},
         R"(unexpected argument "b" for vesk status: run vesk status --help)"},
        {{"status", "my shop", "--json"},
         R"(unexpected argument "my shop" for vesk status: run vesk status --help)"},
        {{"logs", "--build", "d9"},
         R"(unexpected argument "d9" for vesk logs: --build takes no value (run vesk logs --help))"},
        {{"logs", "-f", "d9"},
         R"(unexpected argument "d9" for vesk logs: -f takes no value (run vesk logs --help))"},
        {{"logs", "--project", "d9", "--build", "d9"},
         R"(unexpected argument "d9" for vesk logs: --build takes no value (run vesk logs --help))"},
        {{"logs", "web"}, R"(unexpected argument "web" for vesk logs: did you mean --project web?)"},
        {{"login", "https://api.example.com"},
         R"(unexpected argument "https://api.example.com" for vesk login: did you mean --api https://api.example.com?)"},
        {{"login", "me@example.com"},
         R"(unexpected argument "me@example.com" for vesk login: run vesk login --help)"},
        {{"deploy", "../big"}, ""},
        {{"deploy", "--yes", "a", "b"},
         R"(unexpected argument "b" for vesk deploy: run vesk deploy --help)"},
        {{"deploy", "-y", "--yes", "."}, ""},
        {{"deploy", "--", "-odd-folder"}, ""},
        {{"deploy", "a", "--", "b"}, R"(unexpected argument "b" for vesk deploy: run vesk deploy --help)"},
        {{"create", "shop", "--new"}, ""},
        {{"init", "a", "b"}, R"(unexpected argument "b" for vesk init: run vesk init --help)"},
        {{"link", "shop"}, ""},
        {{"link", "shop", "other"}, R"(unexpected argument "other" for vesk link: run vesk link --help)"},
        {{"unlink", "shop"}, R"(unexpected argument "shop" for vesk unlink: run vesk unlink --help)"},
        {{"projects", "all"}, R"(unexpected argument "all" for vesk projects: run vesk projects --help)"},
        {{"logout", "now"}, R"(unexpected argument "now" for vesk logout: run vesk logout --help)"},
        {{"update", "now"}, R"(unexpected argument "now" for vesk update: run vesk update --help)"},
        {{"version", "x"}, R"(unexpected argument "x" for vesk version: run vesk version --help)"},
        {{"env"}, ""},
        {{"env", "list", "shop"},
         R"(unexpected argument "shop" for vesk env list: did you mean --project shop?)"},
        {{"env", "--project", "shop", "ls", "x"},
         R"(unexpected argument "x" for vesk env ls: run vesk env --help)"},
        {{"env", "set", "A=1", "B", "C=3"}, ""},
        {{"env", "rm", "A", "B"}, ""},
        {{"env", "frobnicate", "A"}, ""},
        {{"db", "list", "main"}, R"(unexpected argument "main" for vesk db list: run vesk db --help)"},
        {{"db", "sql", "main", "SELECT", "1", "+", "1"}, ""},
        {{"db", "exec", "main", "--", "ls", "-la"}, ""},
        {{"completion", "bash"}, ""},
        {{"completion", "bash", "zsh"},
         R"(unexpected argument "zsh" for vesk completion bash: run vesk completion --help)"},
        {{"help", "deploy"}, ""},
        {{"help", "deploy", "now"}, R"(unexpected argument "now" for vesk help: run vesk help --help)"},
        // A control character in the word is shown escaped, not sent to the terminal.
        {{"status", "a\x1b]0;x\x07"},
         R"(unexpected argument "a\x1b]0;x\a" for vesk status: run vesk status --help)"},
    };
    for (const auto& c : cases) {
        const Command* command = findCommand(c.line.front());
        ASSERT_NE(command, nullptr) << c.line.front();
        const commands::Args words(c.line.begin() + 1, c.line.end());
        // The options must be taken before the check: their values, such as the a in "status
        // --project a b", would otherwise count as surplus words.
        auto checked = checkArguments(*command, c.line.front(), takeOptions(*command, words));
        EXPECT_EQ(checked ? "" : checked.error().text(), c.error) << testing::PrintToString(c.line);
    }
}

// A hint needs one clear candidate, either a near spelling or the single option that begins with
// what was typed. "--det" leads to --detach, while "--d" also begins --dry-run and gets the help
// line instead. A value after "=" is left out of the comparison and of the hint: "--projcet=web"
// leads to --project. A missing dash is forgiven, as in "-yes", and --help is a candidate too.
TEST(OptionCheck, SuggestsTheNearestOptionOfTheCommand) {
    const CheckCase cases[] = {
        {{"deploy", "--dryrun"}, R"(unknown option "--dryrun" for vesk deploy: did you mean --dry-run?)"},
        {{"deploy", "--dry-runn"}, R"(unknown option "--dry-runn" for vesk deploy: did you mean --dry-run?)"},
        {{"deploy", "--detahc"}, R"(unknown option "--detahc" for vesk deploy: did you mean --detach?)"},
        {{"deploy", "-yes"}, R"(unknown option "-yes" for vesk deploy: did you mean --yes?)"},
        {{"deploy", "--det"}, R"(unknown option "--det" for vesk deploy: did you mean --detach?)"},
        // Two options begin with it: neither is guessed.
        {{"deploy", "--d"}, R"(unknown option "--d" for vesk deploy: run vesk deploy --help)"},
        {{"logs", "--folow"}, R"(unknown option "--folow" for vesk logs: did you mean --follow?)"},
        {{"logs", "--projcet=web"}, R"(unknown option "--projcet=web" for vesk logs: did you mean --project?)"},
        {{"status", "--hlep"}, R"(unknown option "--hlep" for vesk status: did you mean --help?)"},
        {{"status", "--verbose"}, R"(unknown option "--verbose" for vesk status: run vesk status --help)"},
        {{"update", "--chek"}, R"(unknown option "--chek" for vesk update: did you mean --check?)"},
        {{"ls", "-a"}, R"(unknown option "-a" for vesk ls: run vesk ls --help)"},
    };
    for (const auto& c : cases) {
        const Command* command = findCommand(c.line.front());
        ASSERT_NE(command, nullptr) << c.line.front();
        const commands::Args words(c.line.begin() + 1, c.line.end());
        auto checked = checkArguments(*command, c.line.front(), takeOptions(*command, words));
        // The whole message is compared, so a change of wording in checkArguments has to be
        // repeated in the tables.
        EXPECT_EQ(checked ? "" : checked.error().text(), c.error) << testing::PrintToString(c.line);
    }
}

// Help wins even where -h could be read as the value of --project. After "--" it is a plain word.
// The match is exact: neither "--helpme" nor "help" counts.
TEST(OptionCheck, HelpCountsOnlyBeforeTheEndOfOptions) {
    EXPECT_TRUE(asksForHelp({"--help"}));
    EXPECT_TRUE(asksForHelp({"set", "KEY", "-h"}));
    EXPECT_TRUE(asksForHelp({"--project", "-h"}));
    EXPECT_FALSE(asksForHelp({"set", "--", "-h"}));
    EXPECT_FALSE(asksForHelp({"--helpme", "help"}));
    EXPECT_FALSE(asksForHelp({}));
}

TEST(CommandTable, EveryWordNamesOneCommand) {
    // Shared by the whole table, so a word used by two commands fails, and not just one repeated
    // within a command.
    std::set<std::string_view> seen;
    for (const Command& command : commandTable()) {
        EXPECT_FALSE(command.summary.empty()) << command.word();
        // Holds for each entry: whoever adds a command must end its about text with a line break.
        EXPECT_TRUE(command.about.ends_with('\n')) << command.word();
        for (std::string_view word : command.words) {
            EXPECT_TRUE(seen.insert(word).second) << word;
            // Compares addresses: findCommand has to return the table's own entry and not a copy,
            // which also lets callers keep the pointer.
            EXPECT_EQ(findCommand(word), &command);
        }
        for (const Option& option : command.options) {
            // A name carries its two dashes. An alias is either empty or one dash and one
            // character, such as -f.
            EXPECT_TRUE(option.name.starts_with("--")) << option.name;
            EXPECT_TRUE(option.alias.empty() ||
                        (option.alias.size() == 2 && option.alias[0] == '-'));
        }
    }
    // Command words are case-sensitive here, although a hint may still lead from "Deploy" to
    // deploy.
    EXPECT_EQ(findCommand("Deploy"), nullptr);
}

}  // namespace
}  // namespace vesk::entry
