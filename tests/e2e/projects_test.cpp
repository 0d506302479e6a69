/*
 * Compares the exact output of the project list and of unlink, and checks which requests reached
 * the service and what is left in the .vesk folder. Projects come from the fixture's given, links
 * from linkedTo or linkFolder, and both must be in place before the command runs. Unlink is tested
 * as a purely local step, so its tests expect no request.
 */
#include <gtest/gtest.h>

#include "projects_fixture.hpp"

namespace vesk::testing {
namespace {

namespace fs = std::filesystem;

class Projects : public ProjectsTest {};

TEST_F(Projects, ListsWithPaddedColumnsAndMarksTheLinkedProject) {
    given.project(
        {.id = "a1", .name = "web", .subdomain = "web-a1.orvandi.app", .runtimeState = "RUNNING"});
    given.project({.id = "a2", .name = "api"}).linkedTo(sandbox.work());
    given.project({.id = "a3",
                   .name = "café-日本",
                   .subdomain = "cafe.orvandi.app",
                   .runtimeState = "STOPPED"});
    given.project({.id = "a4",
                   .name = "a-very-long-project-name-over-28",
                   .subdomain = "x.orvandi.app",
                   .runtimeState = "CRASHLOOPING"});
    given.project({.id = "a5", .name = "evil\x1b[2Jname\r", .runtimeState = "RUN\aNING"});
    // Names are padded to 28 and states to 10, each followed by a space: RUNNING gets three blanks
    // and then the separator. Longer values are not cut but push the rest of their line to the
    // right. Padding does not go by UTF-8 bytes, and control characters are dropped before it. A
    // project without a state shows as new, and one without a subdomain ends after the padding.
    const std::string want =
        "  web                          RUNNING    https://web-a1.orvandi.app\n"
        "* api                          new        \n"
        "  café-日本                      STOPPED    https://cafe.orvandi.app\n"
        "  a-very-long-project-name-over-28 CRASHLOOPING https://x.orvandi.app\n"
        "  evil[2Jname                  RUNNING    \n";
    for (const char* word : {"projects", "ls"}) {
        auto r = vesk({word});
        EXPECT_EQ(r.out, want) << word;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
    // The link above the working folder marks the same project.
    EXPECT_EQ(runIn("src/deep", {"projects"}).out, want);
    // One request for each of the three runs: the two spellings and the one in the subfolder.
    EXPECT_EQ(targets(), std::vector<std::string>(3, "GET /apps?limit=100"));
    EXPECT_EQ(service.requests()[0].header("Authorization"), "Bearer test-access");
}

TEST_F(Projects, NoMarkWithoutAMatchingLink) {
    given.project({.id = "a1", .name = "web"});
    const std::string want = "  web                          new        \n";
    EXPECT_EQ(vesk({"projects"}).out, want);
    // The link's id is in no listed project, so no line is marked, and that is not an error.
    linkFolder(sandbox.work(), "gone", "x");
    EXPECT_EQ(vesk({"projects"}).out, want);
}

TEST_F(Projects, EmptyListSaysHowToStart) {
    auto r = vesk({"projects"});
    EXPECT_EQ(
        r.out,
        "No projects yet: create one with vesk create (inside a git clone, or --repo URL).\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

TEST_F(Projects, ServiceErrorsEndTheCommand) {
    // The message is what the user reads; the code beside it is not shown.
    service.script("GET", "/apps",
                   answer(500, R"({"error":{"code":"down","message":"the list is down"}})"));
    auto r = vesk({"projects"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "vesk: the list is down\n");
    EXPECT_EQ(r.status, 1);
}

class SignedOut : public ServiceTest {};

TEST_F(SignedOut, ProjectCommandsNeedASession) {
    linkFolder(sandbox.work(), "a1", "web");
    const std::string link = sandbox.read(sandbox.work() / ".vesk/project.json");
    // The first list spells out its type because the compiler cannot deduce one from the bare
    // braces that follow.
    for (std::vector<std::string> args :
         {std::vector<std::string>{"projects"}, {"link", "web"}, {"link"}, {"status"}}) {
        // An answer waits on the input, yet the refusal must come before a question is printed.
        auto r = vesk(args, "1\n");
        EXPECT_EQ(r.out, "") << args[0];
        EXPECT_EQ(r.err, "vesk: you are not signed in: run vesk login\n") << args[0];
        EXPECT_EQ(r.status, 1) << args[0];
    }
    EXPECT_TRUE(service.requests().empty());
    // Even "link web", which would write this file, must leave it as it was.
    EXPECT_EQ(sandbox.read(sandbox.work() / ".vesk/project.json"), link);
}

class Unlink : public ServiceTest {};

TEST_F(Unlink, NothingToUnlinkIsNoError) {
    auto r = vesk({"unlink"});
    EXPECT_EQ(r.out, "This folder is not linked.\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(Unlink, FromASubfolderRemovesTheLinkAbove) {
    linkFolder(sandbox.work(), "a1", "web");
    Launch l = launch({"unlink"});
    l.cwd = sandbox.work() / "src";
    // The folder must exist before a program can be started in it.
    fs::create_directories(l.cwd);
    auto r = runPiped(l);
    EXPECT_EQ(r.out, "Unlinked.\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(fs::exists(sandbox.work() / ".vesk"));
    EXPECT_TRUE(service.requests().empty());
    // The same launch again finds no link on its way up, so the first run left none behind.
    EXPECT_EQ(runPiped(l).out, "This folder is not linked.\n");
}

TEST_F(Unlink, KeepsTheFolderWhenOtherFilesAreInIt) {
    linkFolder(sandbox.work(), "a1", "web");
    // With a file of the user's beside it, only project.json may go; otherwise the emptied .vesk
    // folder goes too.
    sandbox.write(".vesk/notes.txt", "keep me");
    auto r = vesk({"unlink"});
    EXPECT_EQ(r.out, "Unlinked.\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(fs::exists(sandbox.work() / ".vesk/project.json"));
    EXPECT_EQ(sandbox.read(sandbox.work() / ".vesk/notes.txt"), "keep me");
}

}  // namespace
}  // namespace vesk::testing
