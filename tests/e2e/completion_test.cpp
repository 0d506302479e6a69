#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "main/completion.hpp"
#include "process.hpp"
#include "sandbox.hpp"
#include "test_paths.hpp"

namespace vesk::testing {
namespace {

// Runs a shell script with $VESK set to the built vesk.
Outcome shell(const Sandbox& sandbox, const std::string& program, const std::string& script) {
    Launch l = sandbox.launch({"-c", script});
    l.program = program;
    l.env["VESK"] = kVeskBinary;
    return runPiped(l);
}

struct CompletionCase {
    std::string line;     // the words before the one being completed
    std::string current;  // the word being completed
    std::string offered;  // what the completion offers, one per line
};

const CompletionCase kCases[] = {
    {"", "lo", "login\nlogout\nlogs\n"},
    // Aliases would only double the list of commands.
    {"", "c", "completion\n"},
    {"", "l", "login\nlogout\nlink\nlogs\n"},
    {"", "-", "--help\n-h\n--version\n-v\n"},
    {"env", "", "list\nls\nset\nunset\nrm\n"},
    {"env --project web", "s", "set\n"},
    {"env set", "", ""},
    {"db", "s", "sql\nshell\n"},
    {"logs", "--", "--follow\n--build\n--json\n--project\n--help\n"},
    {"deploy", "-", "--yes\n-y\n--new\n--dry-run\n--json\n--detach\n--why\n--help\n-h\n"},
    {"help", "de", "deploy\n"},
    {"completion", "", "bash\nzsh\nfish\n"},
    {"status --project", "", ""},
};

TEST(Completion, CommandPrintsTheScriptOrRefusesTheShell) {
    Sandbox sandbox;
    for (const char* name : {"bash", "zsh", "fish"}) {
        auto r = runPiped(sandbox.launch({"completion", name}));
        EXPECT_EQ(r.out, entry::completionScript(name));
        EXPECT_FALSE(r.out.empty());
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
    auto r = runPiped(sandbox.launch({"completion", "tcsh"}));
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "vesk: unknown shell \"tcsh\": bash, zsh or fish\n");
    EXPECT_EQ(r.status, 1);
    r = runPiped(sandbox.launch({"completion"}));
    EXPECT_EQ(r.err, "vesk: which shell? run vesk completion bash, zsh or fish\n");
    EXPECT_EQ(r.status, 1);
}

// The scripts the shells were tried with, byte for byte: a change to one is a change to what
// users have sourced, and shows here first.
TEST(Completion, EachScriptIsTheOneTheShellsWereTriedWith) {
    Sandbox sandbox;
    for (const char* name : {"bash", "zsh", "fish"}) {
        std::ifstream file(std::filesystem::path(kSourceDir) / "tests/e2e/expected" /
                               (std::string("completion.") + name),
                           std::ios::binary);
        ASSERT_TRUE(file) << name;
        std::ostringstream expected;
        expected << file.rdbuf();
        auto r = runPiped(sandbox.launch({"completion", name}));
        EXPECT_EQ(r.out, expected.str()) << name;
        EXPECT_EQ(r.status, 0);
    }
}

TEST(Completion, BashScriptLoadsAndCompletes) {
    Sandbox sandbox;
    auto loaded = shell(sandbox, "/bin/bash",
                        "set -u; source <(\"$VESK\" completion bash) && complete -p vesk");
    EXPECT_EQ(loaded.out, "complete -F _vesk vesk\n");
    EXPECT_EQ(loaded.err, "");
    EXPECT_EQ(loaded.status, 0);
    for (const auto& c : kCases) {
        std::string words = "vesk " + c.line + (c.line.empty() ? "" : " ") + "'" + c.current + "'";
        auto r = shell(sandbox, "/bin/bash",
                       "source <(\"$VESK\" completion bash)\n"
                       "COMP_WORDS=(" +
                           words +
                           ")\n"
                           "COMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n"
                           "_vesk\n"
                           "for w in \"${COMPREPLY[@]}\"; do echo \"$w\"; done\n");
        EXPECT_EQ(r.out, c.offered) << words;
        EXPECT_EQ(r.err, "") << words;
        EXPECT_EQ(r.status, 0);
    }
}

TEST(Completion, ZshScriptLoadsAndCompletes) {
    if (!std::filesystem::exists("/usr/bin/zsh")) GTEST_SKIP() << "zsh is not installed";
    Sandbox sandbox;
    auto loaded =
        shell(sandbox, "/usr/bin/zsh",
              "autoload -U compinit && compinit -u -D && source <(\"$VESK\" completion zsh) "
              "&& print -r -- $_comps[vesk]");
    EXPECT_EQ(loaded.out, "_vesk\n");
    EXPECT_EQ(loaded.err, "");
    EXPECT_EQ(loaded.status, 0);
    for (const auto& c : kCases) {
        std::string words = "vesk " + c.line + (c.line.empty() ? "" : " ") + "'" + c.current + "'";
        // Outside a completion, _describe is stood in for by a function that prints the words
        // of its list, keeping those that begin with the current word as zsh would.
        auto r = shell(sandbox, "/usr/bin/zsh",
                       "source <(\"$VESK\" completion zsh)\n"
                       "_describe() { local w; for w in \"${(@P)${@[-1]}}\"; do w=${w%%:*}; "
                       "[[ $w == ${words[CURRENT]}* ]] && print -r -- $w; done; }\n"
                       "words=(" +
                           words +
                           ")\n"
                           "CURRENT=${#words}\n"
                           "_vesk\n");
        EXPECT_EQ(r.out, c.offered) << words;
        EXPECT_EQ(r.err, "") << words;
    }
}

TEST(Completion, FishScriptLoadsAndCompletes) {
    if (!std::filesystem::exists("/usr/bin/fish")) GTEST_SKIP() << "fish is not installed";
    Sandbox sandbox;
    for (const auto& c : kCases) {
        std::string words = "vesk " + c.line + (c.line.empty() ? "" : " ") + c.current;
        auto r = shell(sandbox, "/usr/bin/fish",
                       "\"$VESK\" completion fish | source\n"
                       "complete -C '" +
                           words + "' | string replace -r '\\t.*' ''; true\n");
        EXPECT_EQ(r.err, "") << words;
        EXPECT_EQ(r.status, 0);
        // Fish orders and filters on its own; each offered word must be among its answers.
        std::string offered = c.offered;
        for (std::size_t at = 0; at < offered.size();) {
            std::size_t end = offered.find('\n', at);
            std::string word = offered.substr(at, end - at);
            EXPECT_NE(("\n" + r.out).find("\n" + word + "\n"), std::string::npos)
                << words << ": " << word << "\n"
                << r.out;
            at = end + 1;
        }
    }
}

}  // namespace
}  // namespace vesk::testing
