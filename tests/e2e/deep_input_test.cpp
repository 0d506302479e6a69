#include <string>

#include <gtest/gtest.h>

#include "replies.hpp"
#include "service_fixture.hpp"
#include "setup_fixture.hpp"
#include "test_paths.hpp"

// Long and deeply nested input is handled in bounded stack: answers nested 10,000 deep are read
// with a 1 MiB stack (the Windows default), and long .env names do not recurse per character.
namespace vesk::testing {
namespace {

constexpr int kDepth = 10'000;

// Nested `depth` deep: inside a member of an object it makes the whole answer one deeper.
std::string deepArray(int depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

std::string deepObject(int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += "{\"x\":";
    text += "1";
    text += std::string(depth, '}');
    return text;
}

// The launch's program (vesk by default) run with its stack limited to 1 MiB.
Outcome smallStack(Launch l) {
    const std::string program = l.program.empty() ? kVeskBinary : l.program;
    l.args.insert(l.args.begin(), {"-c", "ulimit -s 1024 && exec \"$0\" \"$@\"", program});
    l.program = "/bin/sh";
    return runPiped(l);
}

struct DeepCase {
    const char* what;
    local::Reply answer;
    std::string out;
    std::string err;
};

using DeepAnswers = ServiceTest;

TEST_F(DeepAnswers, AreReadWithASmallStack) {
    const std::string identity = "deep@example.com (deep) · pro plan · " + service.api() + "\n";
    const std::string who = R"("email":"deep@example.com","username":"deep","plan":"pro")";
    const DeepCase cases[] = {
        {"deep lists beside the record",
         answer(200, "{" + who + ",\"x\":" + deepArray(kDepth - 1) + "}"), identity, ""},
        {"deep objects beside the record",
         answer(200, "{" + who + ",\"x\":" + deepObject(kDepth - 1) + "}"), identity, ""},
        {"a deep list as the record", answer(200, deepArray(kDepth)), "",
         "vesk: unexpected answer from the API: cannot read JSON array as object\n"},
        {"deep objects in the error member",
         answer(500, "{\"message\":\"deep trouble\",\"error\":" + deepObject(kDepth - 1) + "}"), "",
         "vesk: deep trouble\n"},
        {"a deep list in the error member",
         answer(500, "{\"message\":\"deep trouble\",\"error\":" + deepArray(kDepth - 1) + "}"), "",
         "vesk: deep trouble\n"},
        {"a deep list as the error answer", answer(502, deepArray(kDepth)), "",
         "vesk: the API answered HTTP 502\n"},
    };
    signIn();
    for (const DeepCase& c : cases) {
        service.script("GET", "/me", c.answer);
        Outcome r = smallStack(launch({"whoami"}));
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
        EXPECT_EQ(r.status, c.err.empty() ? 0 : 1) << c.what;
    }
}

TEST_F(SetupTest, LongEnvNamesAreReadWithoutCrashing) {
    const std::string longName(30'000, 'A');
    sandbox.write(".env", longName + "=1\nB" + longName + "-=2\nDEBUG=1\n");
    Outcome r = smallStack(probe(sandbox.work()));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("This folder has a .env file with 2 variable(s)."), std::string::npos)
        << r.out;
}

}  // namespace
}  // namespace vesk::testing
