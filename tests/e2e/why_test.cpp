// deploy --dry-run --why: whether a path would be uploaded, and which rule leaves it out.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "file_modes.hpp"
#include "service_fixture.hpp"

namespace vesk::testing {
namespace {

namespace fs = std::filesystem;

// A folder with something left out by every kind of rule; nobody is signed in.
class Why : public ServiceTest {
  protected:
    void SetUp() override {
        ServiceTest::SetUp();
        sandbox.write(".gitignore",
                      "# built\n"
                      "\n"
                      "dist/\n"
                      "  *.tmp\r\n"
                      "**/cache/*.bin\n"
                      "!keep.tmp\n"
                      "*.css\n"
                      "assets/*.css\n");
        sandbox.write("index.html", "<h1>hi</h1>\n");
        sandbox.write("assets/site.css", "body{}\n");
        sandbox.write("src/theme.css", "p{}\n");
        sandbox.write("src/app.js", "go()\n");
        sandbox.write("notes.tmp", "t\n");
        sandbox.write("keep.tmp", "k\n");
        sandbox.write("cache/a.bin", "b\n");
        sandbox.write("dist/bundle.js", "b\n");
        sandbox.write("node_modules/react/index.js", "r\n");
        sandbox.write("web/node_modules/x.js", "x\n");
        sandbox.write(".env", "SECRET=1\n");
        sandbox.write(".env.example", "SECRET=\n");
        sandbox.write("debug.log", "l\n");
        sandbox.write("env/pyvenv.cfg", "home = /usr\n");
        sandbox.write("env/lib/x.py", "x\n");
        sandbox.write(".git/HEAD", "ref\n");
        sandbox.write("__pycache__/m.pyc", "c\n");
        makeSymlink("index.html", sandbox.work() / "link");
    }

    Outcome why(std::vector<std::string> paths, const fs::path& in = "") {
        std::vector<std::string> args = {"deploy", "--dry-run", "--why"};
        args.insert(args.end(), paths.begin(), paths.end());
        Launch l = launch(std::move(args));
        l.cwd = sandbox.work() / in;
        return runPiped(l);
    }
};

TEST_F(Why, NamesTheRuleThatLeavesEachPathOut) {
    struct Case {
        std::string path;
        std::string answer;
    };
    const std::string work = sandbox.work().string();
    const Case cases[] = {
        {"index.html", "index.html: uploaded\n"},
        {"./src//app.js", "src/app.js: uploaded\n"},
        {"src/../index.html", "index.html: uploaded\n"},
        {work + "/src/app.js", "src/app.js: uploaded\n"},
        {".env.example", ".env.example: uploaded\n"},
        {"src/", "src/: uploaded, with what no rule leaves out inside it\n"},
        {".", ".: the folder that is deployed\n"},
        // The last pattern that matches is the one git names too.
        {"assets/site.css", "assets/site.css: named by .gitignore line 8: assets/*.css\n"},
        {"src/theme.css", "src/theme.css: named by .gitignore line 7: *.css\n"},
        {"notes.tmp", "notes.tmp: named by .gitignore line 4: *.tmp\n"},
        {"keep.tmp", "keep.tmp: named by .gitignore line 4: *.tmp\n"},
        {"cache/a.bin", "cache/a.bin: named by .gitignore line 5: **/cache/*.bin\n"},
        {"dist", "dist/: named by .gitignore line 3: dist/\n"},
        {"dist/bundle.js", "dist/bundle.js: inside dist/, named by .gitignore line 3: dist/\n"},
        {"node_modules/", "node_modules/: a dependency folder the platform installs\n"},
        {"web/node_modules/x.js",
         "web/node_modules/x.js: inside web/node_modules/, a dependency folder the platform "
         "installs\n"},
        {"node_modules/react/index.js",
         "node_modules/react/index.js: inside node_modules/, a dependency folder the platform "
         "installs\n"},
        {".git/HEAD", ".git/HEAD: inside .git/, version-control data, not part of the app\n"},
        {"__pycache__", "__pycache__/: compiled Python the platform makes anew\n"},
        {"env/lib/x.py",
         "env/lib/x.py: inside env/, a Python environment the platform builds (it holds "
         "pyvenv.cfg)\n"},
        {".env", ".env: private, never uploaded\n"},
        {"debug.log", "debug.log: a log file, never uploaded\n"},
        {"link",
         "link: a link or special file, which the scan passes over (links are not followed)\n"},
    };
    for (const Case& c : cases) {
        auto r = why({c.path});
        EXPECT_EQ(r.out, c.answer) << c.path;
        EXPECT_EQ(r.err, "") << c.path;
        EXPECT_EQ(r.status, 0) << c.path;
    }

    // Several at once, answered in order.
    auto r = why({"index.html", ".env", "dist/bundle.js"});
    EXPECT_EQ(r.out,
              "index.html: uploaded\n"
              ".env: private, never uploaded\n"
              "dist/bundle.js: inside dist/, named by .gitignore line 3: dist/\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(Why, AgreesWithTheScanOnEveryPath) {
    auto listed = vesk({"deploy", "--dry-run", "--json"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    auto doc = nlohmann::json::parse(listed.out, nullptr, false);
    ASSERT_FALSE(doc.is_discarded()) << listed.out;
    std::vector<std::string> paths;
    std::string want;
    for (const auto& entry : doc["left_out_paths"]) {
        paths.push_back(entry["path"]);
        want += entry["path"].get<std::string>() + ": " + entry["rule"].get<std::string>() + "\n";
    }
    for (const auto& file : doc["files"]) {
        paths.push_back(file["path"]);
        want += file["path"].get<std::string>() + ": uploaded\n";
    }
    ASSERT_EQ(paths.size(), 17u) << listed.out;
    auto r = why(paths);
    EXPECT_EQ(r.out, want);
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(Why, PathsAreTheDeployedFoldersEvenFromBelowIt) {
    linkFolder(sandbox.work(), "a1", "web");
    auto r = why({"src/app.js", ".vesk"}, "src");
    EXPECT_EQ(r.out,
              "src/app.js: uploaded\n"
              ".vesk/: vesk's link to the project, kept on this computer\n");
    EXPECT_EQ(r.status, 0) << r.err;

    // --new deploys the current folder, so paths are taken from there.
    r = why({"app.js"}, "src");
    EXPECT_EQ(r.err,
              "vesk: no such file or folder in " + sandbox.work().string() + ": \"app.js\"\n");
    Launch l = launch({"deploy", "--new", "--dry-run", "--why", "app.js", "theme.css"});
    l.cwd = sandbox.work() / "src";
    r = runPiped(l);
    EXPECT_EQ(r.out, "app.js: uploaded\ntheme.css: uploaded\n")
        << "a subfolder's scan has no .gitignore";
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(Why, PathsNotInTheFolderAreNamedAfterTheOthersAreAnswered) {
    const std::string work = sandbox.work().string();
    auto r = why(
        {"nope.txt", "index.html", "../elsewhere", "index.html/x", "/etc/passwd", "src/app.js"});
    EXPECT_EQ(r.out, "index.html: uploaded\nsrc/app.js: uploaded\n");
    EXPECT_EQ(r.err, "vesk: no such file or folder in " + work +
                         ": \"nope.txt\", \"index.html/x\"; outside the folder that is deployed (" +
                         work + "): \"../elsewhere\", \"/etc/passwd\"\n");
    EXPECT_EQ(r.status, 1);

    // A name that begins with "-" comes after "--".
    sandbox.write("-odd", "o\n");
    r = runPiped(launch({"deploy", "--dry-run", "--why", "--", "-odd"}));
    EXPECT_EQ(r.out, "-odd: uploaded\n");
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(Why, IsRefusedOutsideATextDryRun) {
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const Case cases[] = {
        {{"deploy", "--why", "index.html"},
         "vesk: --why goes with --dry-run: vesk deploy --dry-run --why PATH\n"},
        {{"deploy", "--yes", "--why=index.html"},
         "vesk: --why goes with --dry-run: vesk deploy --dry-run --why PATH\n"},
        {{"deploy", "--dry-run", "--why"},
         "vesk: --why needs a path: vesk deploy --dry-run --why PATH\n"},
        {{"deploy", "--dry-run", "--json", "--why", "index.html"},
         "vesk: --why answers in text; vesk deploy --dry-run --json gives every path left out "
         "with its rule\n"},
    };
    for (const Case& c : cases) {
        auto r = vesk(c.args);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, 1);
    }
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(Why, JsonGivesEachLeftOutPathItsRule) {
    auto r = vesk({"deploy", "--dry-run", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto doc = nlohmann::json::parse(r.out, nullptr, false);
    ASSERT_FALSE(doc.is_discarded()) << r.out;
    // In the walk's order: a folder's own entries by name, then those of the folders in it.
    EXPECT_EQ(doc["left_out_paths"], nlohmann::json::parse(R"json([
        {"path": ".env", "rule": "private, never uploaded"},
        {"path": ".git/", "rule": "version-control data, not part of the app"},
        {"path": "__pycache__/", "rule": "compiled Python the platform makes anew"},
        {"path": "debug.log", "rule": "a log file, never uploaded"},
        {"path": "dist/", "rule": "named by .gitignore line 3: dist/"},
        {"path": "env/", "rule": "a Python environment the platform builds (it holds pyvenv.cfg)"},
        {"path": "keep.tmp", "rule": "named by .gitignore line 4: *.tmp"},
        {"path": "node_modules/", "rule": "a dependency folder the platform installs"},
        {"path": "notes.tmp", "rule": "named by .gitignore line 4: *.tmp"},
        {"path": "assets/site.css", "rule": "named by .gitignore line 8: assets/*.css"},
        {"path": "cache/a.bin", "rule": "named by .gitignore line 5: **/cache/*.bin"},
        {"path": "src/theme.css", "rule": "named by .gitignore line 7: *.css"},
        {"path": "web/node_modules/", "rule": "a dependency folder the platform installs"}])json"));
    // Today's counts stay as they were, and come first.
    EXPECT_NE(r.out.find(R"(,"left_out":{".env":1,".git/":1,"__pycache__/":1,"a.bin":1,)"
                         R"("debug.log":1,"dist/":1,"env/":1,"keep.tmp":1,"node_modules/":2,)"
                         R"("notes.tmp":1,"site.css":1,"theme.css":1},"left_out_paths":[)"),
              std::string::npos)
        << r.out;
}

}  // namespace
}  // namespace vesk::testing
