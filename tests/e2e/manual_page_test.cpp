/*
 * Runs `vesk __manual` as a separate process and checks the roff source it prints against the
 * program's own command table, so a command, option, subcommand or example added to the table has
 * to reach the page too. A second test hands the page to the system's man and looks for pieces of
 * the text it lays out, indents included. A third covers the arguments the command turns down and
 * the page without a date. Each test has a Sandbox of its own and judges a run by the status,
 * output and error output in its Outcome.
 */
#include <gtest/gtest.h>

#include <string>

#include "main/command_table.hpp"
#include "process.hpp"
#include "sandbox.hpp"

namespace vesk::testing {
namespace {

// `text` as the page writes it: every "-" a minus sign.
std::string minus(std::string_view text) {
    std::string out;
    // "--yes" becomes "\-\-yes": the literal holds one backslash and the dash. Both branches build
    // a std::string, as the conditional needs one common type.
    for (char c : text) out += c == '-' ? std::string("\\-") : std::string(1, c);
    return out;
}

// The page rendered by man, as a reader sees it at an 80-column terminal, with the formatter's
// warnings on standard error.
Outcome rendered(const Sandbox& sandbox, const std::filesystem::path& page) {
    // "sh" fills $0 and the path arrives as $1, so the shell never parses the path itself.
    // MANWIDTH fixes the line breaks the expected text relies on, and cat as the pager keeps man
    // from stopping for a key.
    Launch l = sandbox.launch(
        {"-c", "MANWIDTH=80 man --warnings -E UTF-8 -P cat -l \"$1\"", "sh", page.string()});
    l.program = "/bin/sh";
    return runPiped(l);
}

TEST(ManualPage, SaysWhatTheHelpOfEveryCommandSays) {
    Sandbox sandbox;
    auto r = runPiped(sandbox.launch({"__manual", "2026-12-18"}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string& page = r.out;
    EXPECT_TRUE(page.starts_with(".TH VESK 1 \"2026-12-18\" \"vesk 0.3.0\" \"User Commands\"\n"))
        << page.substr(0, 80);
    for (const entry::Command& command : entry::commandTable()) {
        const std::string heading = "\\fBvesk " + std::string(command.word()) + "\\fR";
        // For these the bold heading may not occur anywhere, with or without ".SS" before it. The
        // closing \fR makes the search match a whole word, so "log" would not be found in "login".
        if (command.hidden || command.word().starts_with('-')) {
            EXPECT_EQ(page.find(heading), std::string::npos) << command.word();
            continue;
        }
        EXPECT_NE(page.find(".SS\n" + heading), std::string::npos) << command.word();
        for (const entry::Option& option : command.options) {
            EXPECT_NE(page.find("\\fB" + minus(option.name) + "\\fR"), std::string::npos)
                << command.word() << " " << option.name;
        }
        for (const entry::Subcommand& sub : command.subcommands) {
            EXPECT_NE(page.find(".TP\n\\fB" + std::string(sub.word) + "\\fR"), std::string::npos)
                << command.word() << " " << sub.word;
        }
        for (std::string_view example : command.examples) {
            // The newline on either side asks for the example alone on its line, not as part of a
            // longer one.
            EXPECT_NE(page.find("\n" + minus(example) + "\n"), std::string::npos) << example;
        }
    }
    for (const char* section :
         {"NAME", "SYNOPSIS", "DESCRIPTION", "COMMANDS", "ENVIRONMENT", "FILES", "EXIT STATUS"}) {
        EXPECT_NE(page.find(".SH " + std::string(section) + "\n"), std::string::npos) << section;
    }
    for (const char* variable : {"VESK_API_URL", "VESK_NO_UPDATE_CHECK", "SSL_CERT_FILE"}) {
        EXPECT_NE(page.find(minus(variable)), std::string::npos) << variable;
    }

    // The same page at every run, for a package made twice to be the same bytes.
    EXPECT_EQ(runPiped(sandbox.launch({"__manual", "2026-12-18"})).out, page);
}

TEST(ManualPage, ManShowsItWithoutAWarning) {
    Sandbox sandbox;
    auto r = runPiped(sandbox.launch({"__manual", "2026-12-18"}));
    ASSERT_EQ(r.status, 0);
    const auto file = sandbox.root() / "vesk.1";
    sandbox.write(file, r.out);
    auto man = rendered(sandbox, file);
    // 127 is the shell's own status for a command it can't find, so a machine without man skips
    // instead of failing.
    if (man.status == 127) GTEST_SKIP() << "no man here";
    EXPECT_EQ(man.err, "");
    EXPECT_EQ(man.status, 0);
    for (const char* line :
         {"VESK(1)", "       vesk - deploy and manage your Orvandi projects from the terminal\n",
          "   vesk deploy [folder] [options]\n", "       -y, --yes\n",
          "   vesk db [list | sql <database> \"<query>\" | shell <database> \"<command>\"]",
          "           vesk db shell shop-db -- ls -la\n", "       2      The deployment"}) {
        EXPECT_NE(man.out.find(line), std::string::npos) << line << "\n" << man.out;
    }
}

TEST(ManualPage, RefusesADateItCannotPrint) {
    Sandbox sandbox;
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // In the second case the newline would let ".SH X" begin a line of the page, where roff reads
    // it as a heading. The error prints that newline as a backslash and an "n", which keeps the
    // message on one line.
    const Case cases[] = {
        {{"__manual", "18.12.2026"}, "vesk: the date \"18.12.2026\" must read YYYY-MM-DD\n"},
        {{"__manual", "2026-12-18\n.SH X"},
         "vesk: the date \"2026-12-18\\n.SH X\" must read YYYY-MM-DD\n"},
        {{"__manual", "2026-12-18", "more"},
         "vesk: unexpected argument \"more\" for vesk __manual: run vesk __manual --help\n"},
    };
    for (const Case& c : cases) {
        auto r = runPiped(sandbox.launch(c.args));
        EXPECT_EQ(r.out, "") << c.args[1];
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, 1);
    }
    // Without a date the footer leaves it out.
    auto r = runPiped(sandbox.launch({"__manual"}));
    // The empty quotes hold the date's place, so the version stays the fourth argument of .TH.
    EXPECT_TRUE(r.out.starts_with(".TH VESK 1 \"\" \"vesk 0.3.0\"")) << r.out.substr(0, 80);
}

}  // namespace
}  // namespace vesk::testing
