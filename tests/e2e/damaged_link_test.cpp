#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "projects_fixture.hpp"

// A link file that is there but cannot be used (a merge left in it, an edit gone wrong) holds the
// id of a project the user means to keep: deploy and init never set a new project up over it.
namespace vesk::testing {
namespace {

namespace fs = std::filesystem;

class DamagedLink : public ProjectsTest {
  protected:
    void SetUp() override {
        ProjectsTest::SetUp();
        given.project({.id = "app_1", .name = "shop"});
        sandbox.write("index.html", "<h1>shop</h1>\n");
    }
    Outcome vesk(std::vector<std::string> args, const fs::path& folder) const {
        Launch l = launch(std::move(args));
        l.cwd = folder;
        return runPiped(l);
    }
    using ProjectsTest::vesk;
    fs::path linkFile(const fs::path& folder) const { return folder / ".vesk" / "project.json"; }
    std::string refusal(const fs::path& folder, const std::string& why) const {
        return "vesk: " + fs::canonical(folder).string() + "/.vesk/project.json is damaged (" +
               why +
               "): fix it, or remove it to set a new project up, or link this folder with vesk "
               "link\n";
    }
};

TEST_F(DamagedLink, DeployAndInitStopAndKeepIt) {
    const struct {
        std::string content;
        std::string why;
    } files[] = {
        {"<<<<<<< HEAD\n{\"id\":\"app_1\"}\n=======\n", "it is not JSON"},
        {"{\n  \"id\": \"\",\n  \"name\": \"shop\"\n}", "it names no project id"},
        {"{\"name\": \"shop\"}", "it names no project id"},
        {"", "it is not JSON"},
    };
    const std::vector<std::vector<std::string>> commands = {
        {"deploy", "--yes"}, {"deploy", "--new", "--yes"}, {"deploy", "--dry-run"}, {"init"},
        {"init", "--new"},
    };
    for (const auto& f : files) {
        for (const auto& args : commands) {
            SCOPED_TRACE(args[0] + " " + args[1 % args.size()] + " with " + f.content);
            sandbox.write(".vesk/project.json", f.content);
            auto r = vesk(args);
            EXPECT_EQ(r.err, refusal(sandbox.work(), f.why));
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(sandbox.read(linkFile(sandbox.work())), f.content);
        }
    }
    EXPECT_TRUE(service.requests("POST", "/apps").empty());
    EXPECT_TRUE(service.requests("POST", "/git/detect").empty());
}

// Run from a folder below it, a deploy would set the subfolder up as a project of its own, which
// is not what a user inside a linked project means either.
TEST_F(DamagedLink, AboveTheFolderStopsADeployButNotANewProject) {
    sandbox.write(".vesk/project.json", "{oops");
    sandbox.write("api/server.js", "listen()\n");
    auto r = vesk({"deploy", "--yes"}, sandbox.work() / "api");
    EXPECT_EQ(r.err, refusal(sandbox.work(), "it is not JSON"));
    EXPECT_TRUE(service.requests("POST", "/apps").empty());
    // --new says a new project is meant; its link goes into the subfolder, the damaged one stays.
    auto fresh = vesk({"deploy", "--new", "--yes", "--detach"}, sandbox.work() / "api");
    EXPECT_EQ(fresh.status, 0) << fresh.err;
    EXPECT_EQ(sandbox.read(linkFile(sandbox.work())), "{oops");
    EXPECT_TRUE(fs::exists(linkFile(sandbox.work() / "api")));
}

// A usable link nearer than the damaged one is the one deployed to; a folder that is only a
// .vesk folder without a link file is a folder without a link; link replaces a damaged file;
// the commands that only look a project up count a damaged link as none.
TEST_F(DamagedLink, WhatStillWorks) {
    sandbox.write(".vesk/project.json", "{oops");
    given.project({.id = "app_2", .name = "api"}).linkedTo(sandbox.work() / "api");
    sandbox.write("api/server.js", "listen()\n");
    auto below = vesk({"deploy", "--detach"}, sandbox.work() / "api");
    EXPECT_EQ(below.status, 0) << below.err;
    EXPECT_EQ(service.requests("POST", "/apps/app_2/source").size(), 1u);

    auto status = vesk({"status"});
    EXPECT_EQ(status.err,
              "vesk: this folder is not linked to a project: run vesk link, or pass --project "
              "<name>\n");
    auto linked = vesk({"link", "shop"});
    EXPECT_EQ(linked.status, 0) << linked.err;
    EXPECT_EQ(sandbox.read(linkFile(sandbox.work())),
              "{\n  \"id\": \"app_1\",\n  \"name\": \"shop\"\n}");

    fs::remove_all(sandbox.work() / "api");
    fs::remove(linkFile(sandbox.work()));
    auto bare = vesk({"deploy", "--dry-run"});
    EXPECT_EQ(bare.status, 0) << bare.err;
}

}  // namespace
}  // namespace vesk::testing
