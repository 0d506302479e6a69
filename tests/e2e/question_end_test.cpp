/*
 * Runs `vesk init` from start to finish and checks where it stops once its questions get no more
 * answers. A run either reads /dev/null through runPiped, with its full output compared
 * afterwards, or is driven by TerminalRun, which waits for a prompt before typing the next answer.
 * The folder each run starts in supplies the default project name, and the number of POST /apps
 * requests tells whether a name went to the service or was refused before that.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "setup_fixture.hpp"

namespace vesk::testing {
namespace {

using namespace std::chrono_literals;

// The tests append the ending: " [taken]: " where the folder name makes a usable default, ": "
// where it makes none.
const std::string kNamePrompt = "Project name (its address: <name>.apps…)";
const std::string kKinds =
    "  1. Static site (HTML, CSS, JavaScript)\n"
    "  2. Node.js (Express, Next.js, …)\n"
    "  3. React (Vite, Create React App)\n"
    "  4. Vue\n"
    "  5. NestJS\n"
    "  6. Laravel\n"
    "  7. PHP\n"
    "  8. Python (Flask, Django, FastAPI, Streamlit…)\n"
    "  9. Go\n"
    "  10. Ruby\n"
    "  11. A Dockerfile I wrote\n";

// `vesk init` with standard input /dev/null: a character device, so the questions are put, but
// no one types at it, so its end takes each default as a script expects; a name the service
// refuses is asked for once more, and the command stops there.
class QuestionEnd : public SetupTest {
  protected:
    // The folder name picks the case: "taken" clashes with a project the test sets up,
    // "fresh-site" is free. The folder is made here because the process starts inside it.
    Launch init(const std::string& folder) const {
        Launch l = launch({"init"});
        l.cwd = sandbox.work() / folder;
        std::filesystem::create_directories(l.cwd);
        l.timeout = 20s;
        return l;
    }
    // Refused requests count too: the taken-name tests expect 1 although no project came of it.
    std::size_t creations() const { return service.requests("POST", "/apps").size(); }
};

TEST_F(QuestionEnd, ATakenNameIsSentOnceThenTheCommandStops) {
    given.project({.id = "app_taken", .name = "taken"});
    Launch l = init("taken");
    l.stdinFile = "/dev/null";
    auto started = std::chrono::steady_clock::now();
    auto r = runPiped(l);
    // The bound lies below the 20 s launch timeout, so a command that kept asking fails here and
    // is not taken for one that stopped by itself.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    EXPECT_EQ(r.out,
              "Looking at your project…\n"
              "We couldn't tell what this project is.\n" +
                  kKinds + "What is it? [1]: " + kNamePrompt +
                  " [taken]:   the name taken is taken: pick another one\n" + kNamePrompt +
                  " [taken]: \n");
    EXPECT_EQ(r.err, "vesk: cancelled: no answer was given\n");
    EXPECT_EQ(r.status, 1);
    // Two prompts but one request: the default is not sent again after its refusal.
    EXPECT_EQ(creations(), 1u);
    EXPECT_FALSE(std::filesystem::exists(l.cwd / ".vesk"));
}

TEST_F(QuestionEnd, DevNullTakesTheDefaultsAndCreatesTheProject) {
    Launch l = init("fresh-site");
    l.stdinFile = "/dev/null";
    auto r = runPiped(l);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(creations(), 1u);
    EXPECT_TRUE(std::filesystem::exists(l.cwd / ".vesk" / "project.json"));
}

TEST_F(QuestionEnd, AnUnusableDefaultNameStopsWithoutARequest) {
    // The Cyrillic name holds no letter a-z, so no default is offered, and an empty answer is
    // refused without asking the service.
    TerminalRun run(init("Мой"));
    ASSERT_TRUE(run.waitForOutput("What is it? [1]: "));
    run.type("\n");
    ASSERT_TRUE(run.waitForOutput(kNamePrompt + ": "));
    run.type("\n");
    // The bare prompt has been printed once already; the rule in front of it marks the second
    // asking.
    ASSERT_TRUE(run.waitForOutput("  1-63 letters a-z, digits and dashes.\n" + kNamePrompt + ": "));
    // Ctrl-D on an empty line, which a terminal passes on as end of input.
    run.type("\x04");
    auto r = run.finish();
    EXPECT_EQ(r.out,
              "Looking at your project…\n"
              "We couldn't tell what this project is.\n" +
                  kKinds + "What is it? [1]: " + kNamePrompt +
                  ":   1-63 letters a-z, digits and dashes.\n" + kNamePrompt + ": \n");
    EXPECT_EQ(r.err, "vesk: cancelled: no answer was given\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(creations(), 0u);
}

TEST_F(QuestionEnd, CtrlDAfterARefusedNameStopsTheCommand) {
    given.project({.id = "app_taken", .name = "taken"});
    TerminalRun run(init("taken"));
    ASSERT_TRUE(run.waitForOutput("What is it? [1]: "));
    run.type("\n");
    ASSERT_TRUE(run.waitForOutput(" [taken]: "));
    run.type("\n");
    ASSERT_TRUE(run.waitForOutput("pick another one\n" + kNamePrompt + " [taken]: "));
    run.type("\x04");
    auto r = run.finish();
    EXPECT_TRUE(r.out.ends_with(" [taken]: \n")) << r.out;
    EXPECT_EQ(r.err, "vesk: cancelled: no answer was given\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(creations(), 1u);
}

// Traced: Enter sends "taken", which is refused; "Taken" gets the same refusal with no request, so
// case makes no new name; "fresh" is sent and accepted.
TEST_F(QuestionEnd, ARefusedNameAcceptedAgainIsNotSentAgain) {
    given.project({.id = "app_taken", .name = "taken"});
    TerminalRun run(init("taken"));
    ASSERT_TRUE(run.waitForOutput("What is it? [1]: "));
    run.type("\n");
    ASSERT_TRUE(run.waitForOutput(" [taken]: "));
    run.type("\n");
    const std::string refused = "  the name taken is taken: pick another one\n";
    ASSERT_TRUE(run.waitForOutput(refused + kNamePrompt + " [taken]: "));
    run.type("Taken\n");
    // One refusal is on the screen by now, so the wait is for two in a row.
    ASSERT_TRUE(run.waitForOutput(refused + kNamePrompt + " [taken]: " + refused + kNamePrompt +
                                  " [taken]: "));
    run.type("fresh\n");
    ASSERT_TRUE(run.waitForOutput("Does it need a database? [3]: "));
    run.type("\n");
    auto r = run.finish();
    EXPECT_EQ(r.out,
              "Looking at your project…\n"
              "We couldn't tell what this project is.\n" +
                  kKinds + "What is it? [1]: " + kNamePrompt + " [taken]: " + refused +
                  kNamePrompt + " [taken]: " + refused + kNamePrompt + " [taken]: " +
                  "Created fresh: https://fresh.apps.orvandi.local\n"
                  "\n"
                  "  1. Yes, a new one\n"
                  "  2. Yes, one I already have\n"
                  "  3. No\n"
                  "Does it need a database? [3]: Deploy it with: vesk deploy\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    auto created = bodies("POST", "/apps");
    // Stops the test here if the count is off, since the next lines index both entries.
    ASSERT_EQ(created.size(), 2u);
    EXPECT_EQ(created[0]["name"], "taken");
    EXPECT_EQ(created[1]["name"], "fresh");
}

}  // namespace
}  // namespace vesk::testing
