/*
 * Puts a byte-order mark and Windows line ends into a .gitignore and a .env, then runs deploy and
 * init on them as a user would. The first test compares the printed summary with the entries the
 * local service got. The second answers init's questions on a terminal, one prompt at a time, and
 * compares the variables in the request that saves them. The mark sits right before the first
 * pattern or name, so that is the one lost if it is not skipped.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "replies.hpp"
#include "service_fixture.hpp"

// Files saved by editors that begin them with a UTF-8 byte-order mark read as they would without
// it: the first pattern of a .gitignore and the first variable of a .env are not lost.
namespace vesk::testing {
namespace {

// Joined to the text at run time. Written in one literal with FIRST, the hex escape would go on
// into the F, which is a hex digit too.
const std::string kMark = "\xEF\xBB\xBF";

class ByteOrderMark : public ServiceTest {
  protected:
    void SetUp() override {
        ServiceTest::SetUp();
        signIn();
    }

    // Gives the entries of the latest deployment, or an empty list if there was none, so a deploy
    // that never arrived fails the comparison instead of reading back() of an empty list.
    std::vector<std::string> received() {
        return service.edit([](local::State& state) {
            return state.deployments.empty() ? std::vector<std::string>{}
                                             : state.deployments.back().entries;
        });
    }
};

TEST_F(ByteOrderMark, AGitignoreWithAMarkAndWindowsLineEndsLeavesOutWhatItNames) {
    sandbox.write(".gitignore", kMark + "secret.txt\r\nbuild/\r\n");
    sandbox.write("secret.txt", "not for the server\n");
    sandbox.write("build/out.js", "built\n");
    sandbox.write("index.html", "<p>hi</p>\n");
    given.project({.id = "app_1", .name = "web"}).linkedTo(sandbox.work());

    auto r = vesk({"deploy"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Ready to upload 2 files"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Left out (the platform installs and builds them, or they are private): "
                         ".vesk/, build/, secret.txt\n"),
              std::string::npos)
        << r.out;
    // Sorted because the order of upload is not what is tested.
    auto entries = received();
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{".gitignore", "index.html"}));
}

TEST_F(ByteOrderMark, AnEnvWithAMarkImportsItsFirstVariable) {
    sandbox.write("index.html", "<p>hi</p>\n");
    sandbox.write(".env", kMark + "FIRST=1\r\nSECOND=two\r\n");

    // Each answer is typed only once its prompt has been seen, so the order of the waits must
    // follow the order of init's questions.
    Launch l = launch({"init"});
    l.timeout = std::chrono::seconds(30);
    TerminalRun run(l);
    ASSERT_TRUE(run.waitForOutput("Is that right? (Y/n): ")) << run.echoed();
    run.type("\n");
    ASSERT_TRUE(run.waitForOutput("[work]: "));
    run.type("\n");
    ASSERT_TRUE(
        run.waitForOutput("This folder has a .env file with 2 variable(s). It is not "
                          "uploaded with your code.\nAdd its variables to the project? "
                          "(y/N): "));
    run.type("y\n");
    ASSERT_TRUE(run.waitForOutput("Does it need a database? [3]: "));
    run.type("\n");
    auto r = run.finish();
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("(y/N): Saved 2 variable(s).\n"), std::string::npos) << r.out;
    EXPECT_TRUE(r.out.ends_with("Deploy it with: vesk deploy\n")) << r.out;
    auto patch = service.requests("PATCH", "/apps/app_1/env");
    ASSERT_EQ(patch.size(), 1u);
    // The carriage return must be gone from the values as well: "1", not "1\r".
    EXPECT_EQ(patch[0].body, R"({"set":{"FIRST":"1","SECOND":"two"}})");
}

}  // namespace
}  // namespace vesk::testing
