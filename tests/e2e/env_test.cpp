/*
 * Checks how vesk env lists, sets and unsets a project's variables, by comparing the printed text
 * with the exact JSON body of the PATCH request and with what the service then stores. One fixture
 * links the folder to a project and reads those requests back. The other builds on it to type a
 * value at a terminal, where the echo must be off during typing and on again however the run ends
 * or pauses.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "in_process.hpp"
#include "projects_fixture.hpp"
#include "test_paths.hpp"

namespace vesk::testing {
namespace {

// The %d is a plain marker filled in by note() and never reaches a printf function.
const std::string kSetNote =
    "Set %d variable(s). Redeploy (vesk deploy) for the app to see them.\n";
const std::string kRemovedNote =
    "Removed %d variable(s). Redeploy (vesk deploy) for the app to see it.\n";

// The pattern must contain %d: otherwise find gives npos and replace throws. For example, 2 turns
// kSetNote into "Set 2 variable(s). ..." with the rest unchanged.
std::string note(const std::string& pattern, int n) {
    std::string out = pattern;
    out.replace(out.find("%d"), 2, std::to_string(n));
    return out;
}

// A signed-in folder linked to the project "web" (id a1), which holds `env`.
class EnvTest : public ProjectsTest {
  protected:
    void SetUp() override {
        ProjectsTest::SetUp();
        given.project({.id = "a1", .name = "web", .subdomain = "web"}).linkedTo(sandbox.work());
    }

    // Replaces the whole set, so a test can start again from known variables between two runs.
    void setVariables(std::map<std::string, std::string> env) {
        service.edit([&](local::State& state) { state.app("a1")->env = std::move(env); });
    }
    std::map<std::string, std::string> variables() {
        return service.edit([](local::State& state) { return state.app("a1")->env; });
    }
    // Returns the requests of the whole test in order: at(0) is the first run that sent one,
    // back() the latest.
    std::vector<local::RecordedRequest> patches() const {
        return service.requests("PATCH", "/apps/a1/env");
    }
};

// The three spellings must behave alike, and each run makes one GET request. Values stay out of
// the output, so the port number must not show up.
TEST_F(EnvTest, ListPrintsNamesOrSaysThereAreNone) {
    for (const auto& args :
         std::vector<std::vector<std::string>>{{"env"}, {"env", "list"}, {"env", "ls"}}) {
        auto r = vesk(args);
        EXPECT_EQ(r.out, "No variables.\n") << args.back();
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
    EXPECT_EQ(service.requests("GET", "/apps/a1/env").size(), 3u);

    setVariables({{"PORT", "8080"}, {"API_KEY", "k-123"}});
    auto r = vesk({"env"});
    EXPECT_EQ(r.out, "API_KEY\nPORT\n");
    EXPECT_EQ(r.out.find("8080"), std::string::npos);
}

// In byte order capitals come before the underscore and the underscore before small letters, which
// gives B, Z, a_1, b. Of the last name just the escape byte is dropped, so [2J stays as ordinary
// text.
TEST_F(EnvTest, ListSortsNamesByBytesAndDropsControlCharacters) {
    service.script("GET", "/apps/a1/env",
                   answer(200, R"({"names": ["b", "a_1", "Z", "B", "x\u001b[2J"]})"));
    auto r = vesk({"env", "ls"});
    EXPECT_EQ(r.out, "B\nZ\na_1\nb\nx[2J\n");
    EXPECT_EQ(r.status, 0);
}

// Here body is the exact JSON to be sent, and stored is both the expected state at the service and
// the source of the printed names.
struct SetCase {
    std::vector<std::string> operands;
    std::string body;
    std::map<std::string, std::string> stored;
};

// An operand is split at its first =, so B=x=y stores "x=y". Keys are sorted in the body, and a
// repeated key keeps its last value. The characters <, > and & travel as JSON escapes and are
// stored as typed.
TEST_F(EnvTest, SetSendsEachKeyOnceInOrderWithItsLastValue) {
    const SetCase cases[] = {
        {{"A=1", "A=2"}, R"({"set":{"A":"2"}})", {{"A", "2"}}},
        {{"URL=postgres://u:p@h/db?sslmode=require", "EMPTY=", "B=x=y"},
         R"({"set":{"B":"x=y","EMPTY":"","URL":"postgres://u:p@h/db?sslmode=require"}})",
         {{"B", "x=y"}, {"EMPTY", ""}, {"URL", "postgres://u:p@h/db?sslmode=require"}}},
        {{"HTML=<a&b>"}, R"({"set":{"HTML":"\u003ca\u0026b\u003e"}})", {{"HTML", "<a&b>"}}},
    };
    for (const auto& c : cases) {
        // Clears what the previous case stored, since set adds to the existing variables and the
        // comparison is with the whole map.
        setVariables({});
        std::vector<std::string> args{"env", "set"};
        args.insert(args.end(), c.operands.begin(), c.operands.end());
        auto r = vesk(args);
        std::string names;
        // The map iterates in sorted order, which is also the order in which vesk prints the
        // names.
        for (const auto& [name, value] : c.stored) names += name + "\n";
        EXPECT_EQ(r.out, note(kSetNote, static_cast<int>(c.stored.size())) + names) << c.body;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        ASSERT_FALSE(patches().empty());
        EXPECT_EQ(patches().back().body, c.body);
        EXPECT_EQ(variables(), c.stored);
    }
}

struct RefusedCase {
    std::vector<std::string> args;
    std::string err;
};

// Operands are checked as a group before sending: A=1 is valid, yet nothing is sent when a bad one
// follows it. In the last case the two bytes of the accented letter are printed as they are, while
// the tab is escaped.
TEST_F(EnvTest, BadOperandsAreRefusedBeforeAnythingIsSent) {
    const RefusedCase cases[] = {
        {{"env", "set", "A=1", "=secret"},
         "vesk: \"=secret\": write KEY=VALUE, or KEY alone to type the value\n"},
        {{"env", "set", "="}, "vesk: \"=\": write KEY=VALUE, or KEY alone to type the value\n"},
        {{"env", "set", "A=1", ""},
         "vesk: \"\": write KEY=VALUE, or KEY alone to type the value\n"},
        {{"env", "set"}, "vesk: nothing to set: vesk env set KEY=VALUE\n"},
        {{"env", "unset"}, "vesk: nothing to unset: vesk env unset KEY\n"},
        {{"env", "rm"}, "vesk: nothing to unset: vesk env unset KEY\n"},
        {{"env", "sett", "A=1"}, "vesk: unknown env command \"sett\": list, set or unset\n"},
        {{"env", "d\xC3\xA9l\t"},
         "vesk: unknown env command \"d\xC3\xA9l\\t\": list, set or unset\n"},
    };
    for (const auto& c : cases) {
        auto r = vesk(c.args, "piped\n");
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.status, 1);
    }
    EXPECT_TRUE(patches().empty());
    EXPECT_TRUE(service.requests("GET", "/apps/a1/env").empty());
}

// From an unlinked folder the error is about the project and not about the misspelled "sett". The
// second run reuses the same folder and succeeds because --project names one.
TEST_F(EnvTest, ProjectIsResolvedBeforeTheSubcommandIsRead) {
    Launch l = launch({"env", "sett"});
    l.cwd = sandbox.home();
    auto r = runPiped(l);
    EXPECT_EQ(
        r.err,
        "vesk: this folder is not linked to a project: run vesk link, or pass --project <name>\n");
    EXPECT_EQ(r.status, 1);

    l.args = {"env", "--project", "a1", "set", "A=1"};
    r = runPiped(l);
    EXPECT_EQ(r.out, note(kSetNote, 1) + "A\n");
    EXPECT_EQ(r.status, 0);
}

// Line ends at the end of the input are dropped, with their carriage returns, while those inside
// the value are kept byte for byte.
TEST_F(EnvTest, KeyAloneTakesPipedInputWithoutItsTrailingLineEnds) {
    auto r =
        vesk({"env", "set", "CERT", "EXTRA"}, "-----BEGIN-----\r\nabc\n\n-----END-----\r\n\n\n");
    EXPECT_EQ(r.out, note(kSetNote, 2) + "CERT\nEXTRA\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    // The first key uses the input up; the second finds it empty.
    EXPECT_EQ(patches().at(0).body,
              R"({"set":{"CERT":"-----BEGIN-----\r\nabc\n\n-----END-----","EXTRA":""}})");
}

TEST_F(EnvTest, PipedValueStopsAt64KiBAndLeavesTheRestUnread) {
    std::string big(100'000, 'v');
    // A different letter at each thousandth byte makes a shifted or reordered value show up, which
    // a uniform string would hide.
    for (std::size_t i = 0; i < big.size(); i += 1000) big[i] = 'w';
    auto r = vesk({"env", "set", "BIG"}, big);
    EXPECT_EQ(r.status, 0) << r.err;
    auto body = nlohmann::json::parse(patches().at(0).body);
    EXPECT_EQ(body["set"]["BIG"].get<std::string>(), big.substr(0, 65536));

    // From a file shared with the next reader, what was not taken is still there for it.
    sandbox.write("big.txt", big);
    // The shell takes the program path as $0, and both commands in the braces share one file
    // position. So wc counts what vesk left: 100000 - 65536 = 34464 bytes. Reading ahead beyond
    // the limit would make this number smaller.
    Launch l = launch({"-c", "{ \"$0\" env set BIG >/dev/null; wc -c; } < big.txt", kVeskBinary});
    l.program = "/bin/sh";
    r = runPiped(l);
    EXPECT_EQ(r.out, std::to_string(100'000 - 65'536) + "\n");
    EXPECT_EQ(r.status, 0) << r.err;
}

// Unlike set, unset neither merges repeats nor checks the names: B twice and the unknown NOPE give
// a count of 4 although two variables existed.
TEST_F(EnvTest, UnsetSendsOperandsAsTypedAndCountsThem) {
    setVariables({{"A", "1"}, {"B", "2"}});
    auto r = vesk({"env", "unset", "B", "A", "B", "NOPE"});
    EXPECT_EQ(r.out, note(kRemovedNote, 4) + "No variables.\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(patches().at(0).body, R"({"unset":["B","A","B","NOPE"]})");

    setVariables({{"A", "1"}, {"B", "2"}});
    r = vesk({"env", "rm", "A", "A"});
    EXPECT_EQ(r.out, note(kRemovedNote, 2) + "B\n");
    EXPECT_EQ(patches().at(1).body, R"({"unset":["A","A"]})");
}

TEST_F(EnvTest, ServiceErrorsEndTheCommand) {
    service.script("PATCH", "/apps/a1/env",
                   answer(500, R"({"error": {"code": "boom", "message": "store down"}})"));
    auto r = vesk({"env", "set", "A=1"});
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("store down"), std::string::npos) << r.err;
    EXPECT_EQ(r.status, 1);
}

// At a console the value is typed with echo off; the prompt goes to standard error.
class EnvAtConsoleTest : public EnvTest {
  protected:
    // Types one value at the hidden prompt and hands back the outcome. What the terminal echoed
    // goes to the given pointer, which must not be null.
    Outcome typeValue(const std::string& typed, std::string* echoed) {
        TerminalRun run(launch({"env", "set", "SECRET"}));
        // EXPECT is used because ASSERT returns without a value and cannot stand in a function
        // that returns an Outcome.
        EXPECT_TRUE(run.waitForError("Value for SECRET: "));
        run.type(typed);
        auto r = run.finish();
        *echoed = run.echoed();
        return r;
    }
};

TEST_F(EnvAtConsoleTest, TypedValueIsHiddenAndSent) {
    std::string echoed;
    auto r = typeValue("hunter2 is my password\n", &echoed);
    EXPECT_EQ(r.out, note(kSetNote, 1) + "SECRET\n");
    EXPECT_EQ(r.err, "Value for SECRET: ");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(echoed.find("hunter2"), std::string::npos) << echoed;
    EXPECT_EQ(variables().at("SECRET"), "hunter2 is my password");
}

// Enter alone is a deliberate empty value and is sent, whereas end of input without a line is
// refused.
TEST_F(EnvAtConsoleTest, EnterAloneSetsAnEmptyValue) {
    std::string echoed;
    auto r = typeValue("\n", &echoed);
    EXPECT_EQ(r.out, note(kSetNote, 1) + "SECRET\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(patches().at(0).body, R"({"set":{"SECRET":""}})");
}

TEST_F(EnvAtConsoleTest, EndOfInputAtOnceIsNoValue) {
    std::string echoed;
    // Byte 4 is Ctrl-D, which on an empty line makes the terminal report end of input.
    auto r = typeValue("\x04", &echoed);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Value for SECRET: vesk: no value typed\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(patches().empty());
}

TEST_F(EnvAtConsoleTest, EchoComesBackAfterTheValueAndOnCtrlC) {
    struct Case {
        std::string typed;
        int status;
    };
    // The colon trap keeps the shell alive through Ctrl-C, while a started program gets the
    // default action back. Ignoring the signal in the shell would be inherited by vesk and spoil
    // the case.
    for (const auto& c : {Case{"typed\n", 0}, Case{"\x03", 128 + SIGINT}}) {
        // The shell outlives vesk and then shows the terminal's settings as vesk left them.
        Launch l = launch(
            {"-c", "trap : INT; \"$0\" env set ONE; echo \"status $?\"; stty -a", kVeskBinary});
        l.program = "/bin/sh";
        TerminalRun run(l);
        ASSERT_TRUE(run.waitForError("Value for ONE: "));
        run.type(c.typed);
        auto r = run.finish();
        EXPECT_NE(r.out.find("status " + std::to_string(c.status) + "\n"), std::string::npos)
            << r.out;
        // The spaces matter: stty also prints settings such as echoe and echok, and a setting that
        // is off carries a leading minus.
        EXPECT_NE(r.out.find(" echo "), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("-echo "), std::string::npos) << r.out;
    }
}

TEST_F(EnvAtConsoleTest, EverySignalThatEndsTheRunGivesTheEchoBack) {
    // Ctrl-C, Ctrl-\ (quit), kill, a closed terminal, a broken pipe, a user signal, a timer.
    for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE, SIGUSR1, SIGALRM}) {
        TerminalRun run(launch({"env", "set", "SECRET"}));
        ASSERT_TRUE(run.waitForError("Value for SECRET: "));
        // Shows that the echo really was off before the signal, so the later check proves that it
        // was restored.
        EXPECT_FALSE(run.echoing()) << strsignal(sig);
        run.signal(sig);
        auto r = run.finish();
        EXPECT_EQ(r.status, 128 + sig) << strsignal(sig);
        EXPECT_TRUE(run.echoing()) << strsignal(sig);
    }
    EXPECT_TRUE(patches().empty());
}

TEST_F(EnvAtConsoleTest, SuspendShowsTheTerminalAsItWasAndResumeHidesTheInputAgain) {
    // Changes of the echo setting print nothing to wait for, so the setting is polled every 20 ms
    // and given up on after 10 seconds.
    auto waitUntil = [](auto condition) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    };
    Launch l = launch({"env", "set", "SECRET"});
    // The run has to be stopped by Ctrl-Z and continued later like a shell job, so job control is
    // asked for.
    l.jobControl = true;
    TerminalRun run(l);
    ASSERT_TRUE(run.waitForError("Value for SECRET: "));
    EXPECT_FALSE(run.echoing());

    run.type("\x1a");  // Ctrl-Z
    EXPECT_TRUE(waitUntil([&] { return run.echoing(); })) << "suspended with the echo off";
    run.signalForeground(SIGCONT);  // the shell's fg
    EXPECT_TRUE(waitUntil([&] { return !run.echoing(); })) << "resumed with the input shown";

    // The value is typed after the resume, so its absence from the echoed text shows that hiding
    // was switched on again in time.
    run.type("hunter2\n");
    auto r = run.finish();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(run.echoed().find("hunter2"), std::string::npos) << run.echoed();
    EXPECT_TRUE(run.echoing());
    EXPECT_EQ(variables().at("SECRET"), "hunter2");
}

}  // namespace
}  // namespace vesk::testing
