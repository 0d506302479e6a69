/*
 * Runs vesk deploy and vesk init with a folder argument and checks which project and which link
 * file each run touches. SetUp lays out two sibling folders, one linked and one not, and most runs
 * start in the linked one, so a command that fell back to the working folder would reach app_shop
 * and be noticed. The evidence comes from three places: the printed output, the requests the
 * service recorded, and the project.json in each folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "service_fixture.hpp"

// deploy and init given a folder: it is used as the working folder would be, whatever folder
// they are run in.
namespace vesk::testing {
namespace {

namespace fs = std::filesystem;

class DeployFolder : public ServiceTest {
  protected:
    // The work folder is linked to my-shop; the folder beside it, big, is not linked.
    void SetUp() override {
        // The base SetUp comes first: the sign-in, the files and the project below build on the
        // fixture it prepares.
        ServiceTest::SetUp();
        signIn();
        sandbox.write("here/index.html", "<h1>here</h1>\n");
        sandbox.write("big/site/index.html", "<h1>big</h1>\n");
        sandbox.write("big/site/style.css", "h1{}\n");
        sandbox.write("big/.env", "A=1\nB=2\n");
        given.project({.id = "app_shop", .name = "my-shop"}).linkedTo(sandbox.work() / "here");
    }

    // vesk run in the linked folder, with standard input a pipe.
    Outcome inHere(std::vector<std::string> args) const {
        Launch l = launch(std::move(args));
        l.cwd = sandbox.work() / "here";
        return runPiped(l);
    }

    // Names uploaded to the app, expecting exactly one source upload so far. A test that deploys
    // twice has to count the requests itself after the second run. The check is an EXPECT because
    // a fatal ASSERT cannot be used in a function that returns a value.
    std::vector<std::string> uploaded(const std::string& app) {
        EXPECT_EQ(service.requests("POST", "/apps/" + app + "/source").size(), 1u);
        return uploadedNames(app);
    }

    // The link file's exact text; comparisons with it also fix the two-space indent and the
    // missing final newline.
    std::string linkIn(const std::string& folder) const {
        return sandbox.read(sandbox.work() / folder / ".vesk" / "project.json");
    }
};

TEST_F(DeployFolder, AFolderNamedIsSetUpLinkedAndDeployedThere) {
    auto r = inHere({"deploy", "--yes", "../big"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("This folder has a .env file with 2 variable(s)."), std::string::npos)
        << r.out;
    // 13 bytes of index.html and 5 of style.css make the 18 B; the .env is counted in the line
    // above but not packed.
    EXPECT_NE(r.out.find("Ready to upload 2 files (18 B) to big."), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("✓ Live: https://big.apps"), std::string::npos) << r.out;
    auto created = service.requests("POST", "/apps");
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(created[0].body)["name"], "big");
    // Names are relative to big, not to the folder vesk was run in.
    EXPECT_EQ(uploaded("app_1"), (std::vector<std::string>{"site/index.html", "site/style.css"}));
    EXPECT_TRUE(service.requests("POST", "/apps/app_shop/source").empty());
    // The new link lies in the folder deployed; the working folder keeps its own.
    EXPECT_EQ(linkIn("big"), "{\n  \"id\": \"app_1\",\n  \"name\": \"big\"\n}");
    EXPECT_EQ(linkIn("here"), "{\n  \"id\": \"app_shop\",\n  \"name\": \"my-shop\"\n}");

    // The analysis was of that folder's files.
    auto detect = service.requests("POST", "/git/detect");
    ASSERT_EQ(detect.size(), 1u);
    EXPECT_NE(detect[0].body.find("site/index.html"), std::string::npos) << detect[0].body;

    // Run again from anywhere, the folder deploys to its own project.
    Launch again = launch({"deploy", sandbox.work().string() + "/big/site"});
    again.cwd = sandbox.root();
    auto second = runPiped(again);
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(service.requests("POST", "/apps/app_1/source").size(), 2u);
    EXPECT_EQ(service.requests("POST", "/apps").size(), 1u);
}

TEST_F(DeployFolder, ALinkedFolderNamedDeploysToItsProject) {
    given.project({.id = "app_big", .name = "big"}).linkedTo(sandbox.work() / "big");
    // The argument is relative here and the run does not go through inHere, so big is looked up
    // from the launch's own working folder.
    Launch l = launch({"deploy", "big", "--detach"});
    auto r = runPiped(l);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Ready to upload 2 files (18 B) to big."), std::string::npos) << r.out;
    EXPECT_EQ(uploaded("app_big"), (std::vector<std::string>{"site/index.html", "site/style.css"}));
    EXPECT_TRUE(service.requests("POST", "/apps").empty());
}

TEST_F(DeployFolder, TheDryRunShowsTheFolderNamed) {
    auto r = inHere({"deploy", "--dry-run", "--json", "../big/"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto doc = nlohmann::json::parse(r.out);
    // The argument was relative with a trailing slash; the report gives the resolved absolute
    // path. The project is null because big has no link in this test, even though the working
    // folder has one.
    EXPECT_EQ(doc["folder"], fs::canonical(sandbox.work() / "big").string());
    EXPECT_EQ(doc["project"], nullptr);
    EXPECT_EQ(doc["files"].size(), 2u);
}

TEST_F(DeployFolder, InitSetsTheFolderNamedUp) {
    auto r = inHere({"init", "../big"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The hint repeats the folder as it was typed, so the command works from where init was run.
    EXPECT_TRUE(r.out.ends_with("Deploy it with: vesk deploy ../big\n")) << r.out;
    EXPECT_EQ(linkIn("big"), "{\n  \"id\": \"app_1\",\n  \"name\": \"big\"\n}");
    EXPECT_EQ(linkIn("here"), "{\n  \"id\": \"app_shop\",\n  \"name\": \"my-shop\"\n}");
    // Linked now, so init there again asks for --new.
    auto again = inHere({"init", "../big/site"});
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.err,
              "vesk: this folder is already linked to big (vesk unlink, or vesk init --new)\n");
}

TEST_F(DeployFolder, WordsThatNameNoFolderAreRefusedBeforeAnyRequest) {
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // The index.html cases name a real file in the working folder, so they test "not a folder"
    // apart from "does not exist"; the empty word gets the former message. In the last two cases
    // the first folder is valid and the second word alone is refused.
    const Case cases[] = {
        {{"deploy", "--yes", "../nowhere"}, "vesk: folder \"../nowhere\" does not exist\n"},
        {{"deploy", "index.html"}, "vesk: \"index.html\" is not a folder\n"},
        {{"deploy", "--dry-run", ""}, "vesk: \"\" is not a folder\n"},
        {{"init", "../nowhere"}, "vesk: folder \"../nowhere\" does not exist\n"},
        {{"init", "--new", "index.html"}, "vesk: \"index.html\" is not a folder\n"},
        {{"deploy", "../big", "../here"},
         "vesk: unexpected argument \"../here\" for vesk deploy: run vesk deploy --help\n"},
        {{"init", ".", "."},
         "vesk: unexpected argument \".\" for vesk init: run vesk init --help\n"},
    };
    for (const auto& c : cases) {
        auto r = inHere(c.args);
        EXPECT_EQ(r.err, c.err) << c.args[0];
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.status, 1);
    }
    // Checked once after the loop, so it covers all seven cases together: even the runs with --yes
    // or --new sent nothing.
    EXPECT_TRUE(service.requests().empty());
}

}  // namespace
}  // namespace vesk::testing
