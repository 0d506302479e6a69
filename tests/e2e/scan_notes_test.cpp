// Where git would read .gitignore otherwise, said by the summary, the dry run and --why; what is
// uploaded stays the same.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "service_fixture.hpp"
#include "test_paths.hpp"

namespace vesk::testing {
namespace {

namespace fs = std::filesystem;

// Files are shown by bare name and folders with a slash: logs/today.txt appears as today.txt,
// cache/b.bin as b.bin. Those that .gitignore names and those vesk's own rules exclude share one
// sorted list.
const std::string kLeftOut =
    "Left out (the platform installs and builds them, or they are private): .env, .env.example, "
    "b.bin, keep.log, node_modules/, today.txt\n";
const std::string kNotes =
    "api/.gitignore and 2 more are not read: vesk reads only this folder's own .gitignore.\n"
    ".gitignore line 3, !.env.example, and 1 more bring nothing back: vesk applies no ! lines.\n"
    ".gitignore line 4, **/cache/*.bin, and 1 more: vesk's ** does not span folders as git's "
    "does.\n";

// A monorepo whose folders keep .gitignore files of their own, and whose own .gitignore has
// "!" lines and "**" patterns that git reads across folders.
class ScanNotes : public ServiceTest {
  protected:
    void SetUp() override {
        ServiceTest::SetUp();
        sandbox.write(".gitignore",
                      "# monorepo\n"
                      ".env*\n"
                      "!.env.example\n"
                      "**/cache/*.bin\n"
                      "logs/**\n"
                      "!keep.log\n"
                      "apps/**/dist/\n");
        sandbox.write("index.html", "<h1>hi</h1>\n");
        sandbox.write(".env", "SECRET=1\n");
        sandbox.write(".env.example", "SECRET=\n");
        sandbox.write("keep.log", "k\n");
        sandbox.write("logs/today.txt", "t\n");
        sandbox.write("cache/b.bin", "b\n");
        // The "!*.keep" line earns no note of its own, because ! lines are noted only for the top
        // .gitignore.
        sandbox.write("web/.gitignore", "secret.txt\n!*.keep\n");
        sandbox.write("web/secret.txt", "s\n");
        sandbox.write("web/index.js", "go()\n");
        sandbox.write("web/cache/a.bin", "a\n");
        sandbox.write("api/.gitignore", "*.sqlite\n");
        sandbox.write("api/db.sqlite", "rows\n");
        sandbox.write("api/main.py", "print()\n");
        // Two folders, shop and web, lie between apps and dist. Git's ** spans both and vesk's
        // does not, so vesk uploads the file.
        sandbox.write("apps/shop/web/dist/app.js", "shop()\n");
        // A class that git reads otherwise ("[!" negates there): this file is beyond what vesk
        // can tell of git, so it tells nothing of it.
        sandbox.write("odd/.gitignore", "[!a].txt\nb.txt\n");
        sandbox.write("odd/b.txt", "b\n");
        // Not walked, so not told.
        sandbox.write("node_modules/pkg/.gitignore", "x\n");
    }

    Outcome why(std::vector<std::string> paths) {
        std::vector<std::string> args = {"deploy", "--dry-run", "--why"};
        args.insert(args.end(), paths.begin(), paths.end());
        return vesk(std::move(args));
    }

    // The paths vesk uploads, as the dry run lists them.
    std::vector<std::string> uploadedPaths() {
        auto r = vesk({"deploy", "--dry-run", "--json"});
        // An ASSERT cannot be used in a function that returns a value, so a failed run is recorded
        // and the function goes on.
        EXPECT_EQ(r.status, 0) << r.err;
        // The last argument turns exceptions off: bad JSON gives a discarded value, and the caller
        // then gets an empty list that fails its comparison.
        auto doc = nlohmann::json::parse(r.out, nullptr, false);
        std::vector<std::string> paths;
        if (doc.is_discarded()) return paths;
        for (const auto& file : doc["files"]) paths.push_back(file["path"]);
        return paths;
    }
};

TEST_F(ScanNotes, TheDryRunSaysEachKindOnceAfterTheSummary) {
    const std::vector<std::string> before = uploadedPaths();
    auto r = vesk({"deploy", "--dry-run"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The 12 is the length of the list compared below; the size after the bracket is left open.
    EXPECT_TRUE(r.out.starts_with("\nReady to upload 12 files (")) << r.out;
    // Searching for one joined string checks the order as well: the notes come straight after the
    // left-out line and before the largest files, with nothing in between.
    EXPECT_NE(r.out.find(kLeftOut + kNotes + "\nLargest files:\n"), std::string::npos) << r.out;

    // Only told: what goes is what the rules above say, the nested .gitignore files included.
    EXPECT_EQ(before, (std::vector<std::string>{
                          ".gitignore", "api/.gitignore", "api/db.sqlite", "api/main.py",
                          "apps/shop/web/dist/app.js", "index.html", "odd/.gitignore", "odd/b.txt",
                          "web/.gitignore", "web/cache/a.bin", "web/index.js", "web/secret.txt"}));
    // The dry run works without a session and sends the service nothing.
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(ScanNotes, JsonListsEveryOneWithItsFileAndLine) {
    auto r = vesk({"deploy", "--dry-run", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto doc = nlohmann::json::parse(r.out, nullptr, false);
    ASSERT_FALSE(doc.is_discarded()) << r.out;
    // Comparing parsed values ignores the order of members inside an object but not the order of
    // the array: nested files by path, then ! lines, then ** lines, each by line number.
    EXPECT_EQ(doc["gitignore_notes"], nlohmann::json::parse(R"([
        {"kind": "nested_gitignore", "file": "api/.gitignore"},
        {"kind": "nested_gitignore", "file": "odd/.gitignore"},
        {"kind": "nested_gitignore", "file": "web/.gitignore"},
        {"kind": "negation", "file": ".gitignore", "line": 3, "pattern": "!.env.example"},
        {"kind": "negation", "file": ".gitignore", "line": 6, "pattern": "!keep.log"},
        {"kind": "double_star", "file": ".gitignore", "line": 4, "pattern": "**/cache/*.bin"},
        {"kind": "double_star", "file": ".gitignore", "line": 7, "pattern": "apps/**/dist/"}])"));
    EXPECT_EQ(doc["unreadable"], nlohmann::json::array());
    // Parsing loses the order of members, so the raw text is searched to see that "kind" comes
    // before "file".
    EXPECT_NE(r.out.find(R"(,"gitignore_notes":[{"kind":"nested_gitignore","file":)"),
              std::string::npos)
        << "members in a fixed order";
}

TEST_F(ScanNotes, AFolderGitReadsAsVeskDoesHasNoNotes) {
    // The monorepo that SetUp wrote would bring notes of its own, so it is cleared first.
    fs::remove_all(sandbox.work());
    sandbox.write(".gitignore", "**/dist\nlogs/**\n*.tmp\nfoo**bar\n");
    sandbox.write("index.html", "<h1>hi</h1>\n");
    sandbox.write("node_modules/a/.gitignore", "x\n");
    auto r = vesk({"deploy", "--dry-run"});
    EXPECT_EQ(r.out.find("not read"), std::string::npos) << r.out;
    // Each of the three notes contains " vesk" with the space, so this one search rules them all
    // out.
    EXPECT_EQ(r.out.find(" vesk"), std::string::npos) << r.out;
    r = vesk({"deploy", "--dry-run", "--json"});
    auto doc = nlohmann::json::parse(r.out, nullptr, false);
    ASSERT_FALSE(doc.is_discarded()) << r.out;
    EXPECT_EQ(doc["gitignore_notes"], nlohmann::json::array());
}

TEST_F(ScanNotes, TheDeploySummarySaysThemBeforeItUploads) {
    signIn();
    const local::AppRecord web{.id = "app_1", .name = "web", .subdomain = "web.apps.example.test"};
    given.project(web).linkedTo(sandbox.work());
    auto r = vesk({"deploy"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Linking the folder adds .vesk/ to what is left out, so kLeftOut does not fit here.
    const std::string leftOut =
        "Left out (the platform installs and builds them, or they are private): .env, "
        ".env.example, .vesk/, b.bin, keep.log, node_modules/, today.txt\n";
    // "Uploading " right after the notes shows that they are printed before the upload begins.
    EXPECT_NE(r.out.find(leftOut + kNotes + "Uploading "), std::string::npos) << r.out;
    EXPECT_EQ(uploadedNames("app_1").size(), 12u);
}

TEST_F(ScanNotes, WhySaysWhereGitWouldDecideOtherwise) {
    struct Case {
        std::string path;
        std::string answer;
    };
    const Case cases[] = {
        {"web/secret.txt",
         "web/secret.txt: uploaded\n"
         "  git leaves it out: web/.gitignore line 1, secret.txt (vesk reads only this folder's "
         "own .gitignore)\n"},
        {"api/db.sqlite",
         "api/db.sqlite: uploaded\n"
         "  git leaves it out: api/.gitignore line 1, *.sqlite (vesk reads only this folder's own "
         ".gitignore)\n"},
        {"web/cache/a.bin",
         "web/cache/a.bin: uploaded\n"
         "  git leaves it out: .gitignore line 4, **/cache/*.bin (vesk's ** does not span "
         "folders)\n"},
        // Left out in git with the folder above it.
        {"apps/shop/web/dist/app.js",
         "apps/shop/web/dist/app.js: uploaded\n"
         "  git leaves it out: .gitignore line 7, apps/**/dist/ (vesk's ** does not span "
         "folders)\n"},
        {"apps/shop/web/dist",
         "apps/shop/web/dist/: uploaded, with what no rule leaves out inside it\n"
         "  git leaves it out: .gitignore line 7, apps/**/dist/ (vesk's ** does not span "
         "folders)\n"},
        {".env.example",
         ".env.example: named by .gitignore line 2: .env*\n"
         "  git brings it back: .gitignore line 3, !.env.example (vesk applies no ! lines)\n"},
        // Where both agree, or vesk's own rules decide, nothing more.
        {"cache/b.bin", "cache/b.bin: named by .gitignore line 4: **/cache/*.bin\n"},
        {"logs/today.txt", "logs/today.txt: named by .gitignore line 5: logs/**\n"},
        {"keep.log", "keep.log: a log file, never uploaded\n"},
        {".env", ".env: private, never uploaded\n"},
        {"web/index.js", "web/index.js: uploaded\n"},
        {"index.html", "index.html: uploaded\n"},
        // A .gitignore beyond what vesk can tell of git: nothing rather than something wrong.
        {"odd/b.txt", "odd/b.txt: uploaded\n"},
    };
    for (const Case& c : cases) {
        // One path per run, so that the whole output can be compared with a single answer.
        auto r = why({c.path});
        EXPECT_EQ(r.out, c.answer) << c.path;
        EXPECT_EQ(r.status, 0) << r.err;
    }
}

// git itself, where it is installed, agrees with every line --why adds, and with its silence.
TEST_F(ScanNotes, WhyAgreesWithGitCheckIgnore) {
    if (!fs::exists("/usr/bin/git")) GTEST_SKIP() << "git is not installed";
    // check-ignore works only inside a repository, so the sandbox folder is made one first.
    Launch init = launch({"init", "-q", "."});
    init.program = "/usr/bin/git";
    ASSERT_EQ(runPiped(init).status, 0);

    const std::vector<std::string> paths = {
        "web/secret.txt", "api/db.sqlite", "web/cache/a.bin", "apps/shop/web/dist/app.js",
        ".env.example",   "cache/b.bin",   "logs/today.txt",  "web/index.js",
        "index.html",     "api/main.py",   "web/.gitignore",  "apps/shop/web/dist"};
    for (const std::string& path : paths) {
        auto r = why({path});
        ASSERT_EQ(r.status, 0) << r.err;
        // An empty core.excludesFile keeps the user's own ignore file out of the result, and -v
        // names the line that decides.
        Launch check = launch({"-c", "core.excludesFile=", "check-ignore", "-v", "--", path});
        check.program = "/usr/bin/git";
        auto git = runPiped(check);
        // The exit status is no help here: check-ignore returns 1 when it merely finds no match.
        // An empty stderr is what shows that git ran properly.
        ASSERT_TRUE(git.err.empty()) << git.err;
        // "<file>:<line>:<pattern>\t<path>\n" for the line that decides, or nothing.
        std::string file, line, pattern;
        if (!git.out.empty()) {
            const std::string source = git.out.substr(0, git.out.find('\t'));
            const std::size_t first = source.find(':'), second = source.find(':', first + 1);
            file = source.substr(0, first);
            line = source.substr(first + 1, second - first - 1);
            pattern = source.substr(second + 1);
        }
        // With -v git also reports a ! line that decides, as for .env.example, so a match by
        // itself does not mean the path is ignored.
        const bool gitIgnores = !pattern.empty() && !pattern.starts_with('!');
        // The colon matters: it matches a folder's ": uploaded, with what…" but not "never
        // uploaded".
        const bool veskUploads = r.out.find(": uploaded") != std::string::npos;
        std::string said;
        // Stepping over the newline leaves `said` starting with the two spaces of the indent.
        if (auto at = r.out.find("\n  git "); at != std::string::npos) said = r.out.substr(at + 1);
        const std::string decided = file + " line " + line + ", " + pattern + " (";
        // One branch for each way the two can disagree. The last takes the agreements, both
        // leaving the path out included, where vesk must add nothing.
        if (veskUploads && gitIgnores) {
            EXPECT_TRUE(said.starts_with("  git leaves it out: " + decided))
                << path << ": " << r.out;
        } else if (!veskUploads && pattern.starts_with('!')) {
            EXPECT_TRUE(said.starts_with("  git brings it back: " + decided))
                << path << ": " << r.out;
        } else {
            EXPECT_EQ(said, "") << path << ": git says " << git.out;
        }
    }
}

}  // namespace
}  // namespace vesk::testing
