/*
 * Runs vesk in a bare sandbox, with no service and no session, for the words it answers by itself:
 * help, version and a command it does not know. The output of the help words is compared with the
 * text linked into the test, and a separate test pins parts of that text.
 */
#include <gtest/gtest.h>

#include "main/help.hpp"
#include "process.hpp"
#include "sandbox.hpp"

namespace vesk::testing {
namespace {

// The empty list stands for vesk run with no arguments, which prints the help and ends with status
// 0 too.
TEST(Entry, HelpWordsPrintTheHelpText) {
    Sandbox sandbox;
    for (std::vector<std::string> args : {std::vector<std::string>{}, {"help"}, {"-h"}, {"--help"}}) {
        auto r = runPiped(sandbox.launch(args));
        EXPECT_EQ(r.out, entry::helpText());
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

TEST(Entry, VersionWordsPrintTheVersionLine) {
    Sandbox sandbox;
    for (const char* word : {"version", "-v", "--version"}) {
        auto r = runPiped(sandbox.launch({word}));
        // The version is spelled out here, so this line has to change whenever the program's
        // version does.
        EXPECT_EQ(r.out, "vesk 0.3.0\n");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);

        // It takes no word.
        r = runPiped(sandbox.launch({word, "extra"}));
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "vesk: unexpected argument \"extra\" for vesk " + std::string(word) +
                             ": run vesk " + word + " --help\n");
        EXPECT_EQ(r.status, 1);
    }
}

// Command words are case-sensitive, so "Deploy" is not deploy.
TEST(Entry, UnknownCommandIsOneErrorLineWithStatusOne) {
    Sandbox sandbox;
    auto r = runPiped(sandbox.launch({"Deploy"}));
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "vesk: unknown command \"Deploy\": run vesk help\n");
    EXPECT_EQ(r.status, 1);

    // The escape character, the quotes and the backslash all come out escaped, which keeps the
    // quoted word unambiguous.
    r = runPiped(sandbox.launch({"de\x1bploy \"x\"\\"}));
    EXPECT_EQ(r.err, "vesk: unknown command \"de\\x1bploy \\\"x\\\"\\\\\": run vesk help\n");
}

TEST(Entry, HelpTextIsExact) {
    std::string help(entry::helpText());
    EXPECT_TRUE(help.starts_with("vesk: deploy and manage your Orvandi projects from the terminal\n\n"));
    EXPECT_NE(help.find("\n  db sql <database> \"<query>\"    run a query and print the result\n"),
              std::string::npos);
    EXPECT_NE(help.find("\n  db shell <database> \"<command>\" run a command in the database container\n"),
              std::string::npos);
    EXPECT_TRUE(help.ends_with("VESK_API_URL points vesk at another API (https).\n"));
    // Columns are aligned with spaces, so they do not depend on tab stops.
    EXPECT_EQ(help.find('\t'), std::string::npos);
}

}  // namespace
}  // namespace vesk::testing
