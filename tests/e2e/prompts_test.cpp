/*
 * Drives a small probe program that asks one kind of question, named by its first argument, and
 * prints the value it got between angle brackets. Piped runs must take the defaults, while runs at
 * a terminal must read what is typed, treat Ctrl-D as a cancel and keep hidden input off the
 * screen.
 */
#include <gtest/gtest.h>

#include <thread>

#include "process.hpp"
#include "sandbox.hpp"
#include "test_paths.hpp"

namespace vesk::testing {
namespace {

// The input only serves the piped runs; the terminal tests leave it empty and type instead.
Launch probe(const Sandbox& sandbox, std::vector<std::string> args, std::string input = "") {
    Launch l = sandbox.launch(std::move(args));
    l.program = kPromptProbe;
    l.input = std::move(input);
    return l;
}

// Each input would give another result than the default if it were read: "n" against true, or "1"
// against the third choice. Choices are counted from 0 in the result, so Go is 2.
TEST(PromptsWithoutConsole, TakeTheDefaultsSilently) {
    Sandbox sandbox;
    EXPECT_EQ(runPiped(probe(sandbox, {"ask", "my-app"}, "typed\n")).out, "<my-app>\n");
    EXPECT_EQ(runPiped(probe(sandbox, {"yes", "true"}, "n\n")).out, "<1>\n");
    EXPECT_EQ(runPiped(probe(sandbox, {"yes", "false"}, "y\n")).out, "<0>\n");
    EXPECT_EQ(runPiped(probe(sandbox, {"choose"}, "1\n")).out, "What is it? Go\n<2>\n");
}

struct TerminalCase {
    std::vector<std::string> args;
    std::string typed;
    std::string out;
};

TEST(PromptsAtConsole, AskAndReadAnswers) {
    Sandbox sandbox;
    // Answers are trimmed and case is ignored, and a blank one takes the default. Other text that
    // is no yes counts as no, even where yes is the default: "yes please" gives 0. A choice must
    // be plain digits from 1 to 3, so "02" gives index 1 while "+2" is asked again.
    const TerminalCase cases[] = {
        {{"ask", ""}, "  web  \n", "Project name: <web>\n"},
        {{"ask", "my-app"}, "   \n", "Project name [my-app]: <my-app>\n"},
        // The end of the input at a console is no answer, not the default.
        {{"ask", "my-app"}, "\x04", "Project name [my-app]: \n<!cancelled: no answer was given>\n"},
        {{"yes", "true"}, "\x04", "Is that right? (Y/n): \n<!cancelled: no answer was given>\n"},
        {{"yes", "true"}, " Oui \n", "Is that right? (Y/n): <1>\n"},
        {{"yes", "false"}, "YES\n", "Is that right? (y/N): <1>\n"},
        {{"yes", "true"}, "\n", "Is that right? (Y/n): <1>\n"},
        {{"yes", "true"}, "yes please\n", "Is that right? (Y/n): <0>\n"},
        {{"yes", "true"}, "non\n", "Is that right? (Y/n): <0>\n"},
        {{"choose"},
         "0\n4\nx\n+2\n",
         "  1. Static\n  2. Node\n  3. Go\nWhat is it? [3]: "
         "  Type one of the numbers above.\nWhat is it? [3]: "
         "  Type one of the numbers above.\nWhat is it? [3]: "
         "  Type one of the numbers above.\nWhat is it? [3]: <1>\n"},
        {{"choose"}, "02\n", "  1. Static\n  2. Node\n  3. Go\nWhat is it? [3]: <1>\n"},
        {{"choose"}, "\n", "  1. Static\n  2. Node\n  3. Go\nWhat is it? [3]: <2>\n"},
        {{"choose"},
         "\x04",
         "  1. Static\n  2. Node\n  3. Go\nWhat is it? [3]: \n<!cancelled: no answer was given>\n"},
        {{"choose"},
         "9\n\x04",
         "  1. Static\n  2. Node\n  3. Go\nWhat is it? [3]:   Type one of the numbers above.\n"
         "What is it? [3]: \n<!cancelled: no answer was given>\n"},
        {{"sequence"}, "one\ntwo\nthree\n", "First: Second: Third: <one|two|three>\n"},
    };
    for (const auto& c : cases) {
        TerminalRun run(probe(sandbox, c.args));
        // All lines are typed at once, so each question must take just its own and leave the rest
        // for the next, as the sequence case shows.
        run.type(c.typed);
        auto r = run.finish();
        EXPECT_EQ(r.out, c.out) << c.args[0] << " " << c.typed;
        // The probe prints a cancel as a result, so those cases end with 0 too.
        EXPECT_EQ(r.status, 0);
    }
}

TEST(PromptsAtConsole, HiddenInputIsNotEchoed) {
    Sandbox sandbox;
    TerminalRun run(probe(sandbox, {"hidden"}));
    // Wait until echo is off before typing, as a person would see the prompt first.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    run.type("s3cret\n");
    auto r = run.finish();
    // The prompt is not on standard output here, only the value.
    EXPECT_EQ(r.out, "<s3cret>\n");
    EXPECT_EQ(run.echoed().find("s3cret"), std::string::npos);
}

}  // namespace
}  // namespace vesk::testing
