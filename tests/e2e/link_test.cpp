/*
 * Runs the link command against a local service with two projects and checks its messages, its
 * exit status and the .vesk/project.json it writes. The project is either named as an argument or
 * picked by number from a printed list, with the answer coming through a pipe or from a terminal.
 * SetUp gives web and then api, and that order fixes the numbers in the expected question, so the
 * two must change together.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "projects_fixture.hpp"

namespace vesk::testing {
namespace {

namespace fs = std::filesystem;

// Numbers are right-aligned in a column of four. No newline follows the prompt, so with piped
// input the next message continues on the same line.
const char* const kQuestion = "   1. web\n   2. api\nWhich project? ";

// The exact file content, without a final newline. Nothing is escaped here, so a name with control
// characters must be passed as it appears in JSON.
std::string linked(const std::string& id, const std::string& name) {
    return "{\n  \"id\": \"" + id + "\",\n  \"name\": \"" + name + "\"\n}";
}

class Link : public ProjectsTest {
  protected:
    void SetUp() override {
        ProjectsTest::SetUp();
        given.project({.id = "a1", .name = "web"});
        given.project({.id = "a2", .name = "api"});
    }
    // With an empty rel this is the link of the work folder itself.
    fs::path linkFile(const fs::path& rel = "") const {
        return sandbox.work() / rel / ".vesk/project.json";
    }
};

TEST_F(Link, ByNameInAnyCaseOrById) {
    struct Case {
        std::vector<std::string> args;
        std::string id, name;
    };
    // The typed word only selects: "WEB" must be reported and stored as "web", the service's
    // spelling.
    const Case cases[] = {
        {{"link", "WEB"}, "a1", "web"},
        {{"link", "--", "a2"}, "a2", "api"},
        {{"link", "Api"}, "a2", "api"},
    };
    for (const Case& c : cases) {
        auto r = vesk(c.args);
        EXPECT_EQ(r.out, "Linked this folder to " + c.name + ". Run vesk deploy to deploy it.\n");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        // An earlier link is replaced without a question.
        EXPECT_EQ(sandbox.read(linkFile()), linked(c.id, c.name));
    }
    // The word struct is required because stat is also the name of the function called below. The
    // 07777 mask removes the file type bits, leaving the permissions to compare.
    struct stat dir {
    }, file{};
    ASSERT_EQ(stat(linkFile().parent_path().c_str(), &dir), 0);
    ASSERT_EQ(stat(linkFile().c_str(), &file), 0);
    EXPECT_EQ(dir.st_mode & 07777, 0755u);
    EXPECT_EQ(file.st_mode & 07777, 0644u);
    // Only the list is asked, never a direct lookup.
    EXPECT_EQ(targets(), std::vector<std::string>(3, "GET /apps?limit=100"));
}

TEST_F(Link, AnUnknownNameWritesNothing) {
    // The trailing space is part of the argument and is not trimmed, so it does not match the id
    // a1.
    auto r = vesk({"link", "a1 "});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "vesk: no project \"a1 \": run vesk projects\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(fs::exists(sandbox.work() / ".vesk"));
}

TEST_F(Link, AnsweredThroughAPipe) {
    struct Case {
        std::string input;
        std::string chosen;  // empty: nothing chosen
    };
    // Blanks around the number, a plus sign, a carriage return and a missing newline are all
    // accepted, and only the first line counts. With two projects 0 and 3 lie just outside the
    // range, and the twenty-digit number does not fit in 64 bits.
    const Case cases[] = {
        {"2\n", "a2"},
        {" 2 \n", "a2"},
        {"\t+1\r\n", "a1"},
        {"2", "a2"},
        {"1\n2\n", "a1"},
        {"0\n", ""},
        {"3\n", ""},
        {"-1\n", ""},
        {"two\n", ""},
        {"1.0\n", ""},
        {"99999999999999999999\n", ""},
        {"\n", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        // Without this, a link left by an earlier case would break the check that a refused answer
        // writes nothing.
        fs::remove_all(sandbox.work() / ".vesk");
        auto r = vesk({"link"}, c.input);
        if (c.chosen.empty()) {
            EXPECT_EQ(r.out, kQuestion) << c.input;
            EXPECT_EQ(r.err, "vesk: no project chosen\n") << c.input;
            EXPECT_EQ(r.status, 1) << c.input;
            EXPECT_FALSE(fs::exists(sandbox.work() / ".vesk")) << c.input;
        } else {
            const std::string name = c.chosen == "a1" ? "web" : "api";
            // The inner parentheses make a std::string first; two plain character pointers could
            // not be added.
            EXPECT_EQ(r.out, kQuestion + ("Linked this folder to " + name +
                                          ". Run vesk deploy to deploy it.\n"))
                << c.input;
            EXPECT_EQ(r.err, "") << c.input;
            EXPECT_EQ(r.status, 0) << c.input;
            EXPECT_EQ(sandbox.read(linkFile()), linked(c.chosen, name)) << c.input;
        }
    }
}

TEST_F(Link, AnsweredAtATerminal) {
    TerminalRun run(launch({"link"}));
    // Typing starts only once the prompt has been seen, and a missing prompt ends the test here.
    ASSERT_TRUE(run.waitForOutput("Which project? "));
    run.type("2\n");
    auto r = run.finish();
    EXPECT_EQ(r.out, kQuestion +
                         std::string("Linked this folder to api. Run vesk deploy to deploy it.\n"));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(sandbox.read(linkFile()), linked("a2", "api"));
}

TEST_F(Link, NumbersAlignAndNamesAreCleaned) {
    // Eight more projects make ten, and the one below is number 11, so the list has both one-digit
    // and two-digit numbers.
    for (int i = 3; i <= 10; ++i)
        given.project({.id = "a" + std::to_string(i), .name = "p" + std::to_string(i)});
    // The literal is split before the "e" because a hex escape would otherwise take it as another
    // digit. The bytes c2 9b are one control character in UTF-8, and the terminal text drops it
    // along with the escape and the bell.
    given.project({.id = "a11",
                   .name = "bad\x1b]0;title\anam\xc2\x9b"
                           "e"});
    auto r = vesk({"link"}, "11\n");
    EXPECT_EQ(r.out,
              "   1. web\n   2. api\n   3. p3\n   4. p4\n   5. p5\n   6. p6\n   7. p7\n   8. p8\n"
              "   9. p9\n  10. p10\n  11. bad]0;titlename\nWhich project? "
              "Linked this folder to bad]0;titlename. Run vesk deploy to deploy it.\n");
    EXPECT_EQ(r.status, 0);
    // The file keeps the name as the service gave it.
    EXPECT_EQ(sandbox.read(linkFile()), linked("a11",
                                               "bad\\u001b]0;title\\u0007nam\xc2\x9b"
                                               "e"));
}

TEST_F(Link, WithoutProjects) {
    // The piped "1" is never used: with an empty list the command fails before it prints a
    // question.
    service.edit([](local::State& state) { state.apps.clear(); });
    auto r = vesk({"link"}, "1\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "vesk: you have no projects yet: create one with vesk create\n");
    EXPECT_EQ(r.status, 1);
}

TEST_F(Link, InASubfolderOfALinkedFolderTheNewLinkWinsThere) {
    linkFolder(sandbox.work(), "a1", "web");
    auto r = runIn("site", {"link", "api"});
    EXPECT_EQ(r.out, "Linked this folder to api. Run vesk deploy to deploy it.\n");
    EXPECT_EQ(sandbox.read(linkFile("site")), linked("a2", "api"));
    EXPECT_EQ(sandbox.read(linkFile()), linked("a1", "web"));
    // The nearest link going upwards decides: site/src finds the one in site, while the work
    // folder still uses its own.
    EXPECT_EQ(runIn("site/src", {"status"}).out, "api  not deployed yet\n");
    EXPECT_EQ(runIn("", {"status"}).out, "web  not deployed yet\n");
}

}  // namespace
}  // namespace vesk::testing
