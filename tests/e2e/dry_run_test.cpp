// deploy --dry-run: what would be uploaded, with nobody signed in and nothing sent.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include <unistd.h>

#include "service_fixture.hpp"

namespace vesk::testing {
namespace {

namespace fs = std::filesystem;

// Six kept files (4,642 bytes) and five kinds of left-out entries; nobody is signed in.
class DryRun : public ServiceTest {
  protected:
    // Sizes matter here: 12 + 12 + 3000 + 1500 + 100 + 18 = 4642 bytes are kept. Changing any kept
    // content shifts the totals, the listings and the JSON expected below.
    void SetUp() override {
        ServiceTest::SetUp();
        sandbox.write(".gitignore", "dist/\n*.tmp\n");
        sandbox.write("index.html", "<h1>hi</h1>\n");
        sandbox.write("assets/logo.png", std::string(3000, 'x'));
        sandbox.write("src/app.js", std::string(1500, 'a'));
        sandbox.write("src/lib/util.js", std::string(100, 'u'));
        sandbox.write("run.sh", "#!/bin/sh\necho hi\n");
        // Adds the bit to the permissions already there. It is what makes run.sh the one file
        // marked executable in the JSON test.
        fs::permissions(sandbox.work() / "run.sh", fs::perms::owner_exec, fs::perm_options::add);
        sandbox.write(".env", "SECRET=1\n");
        sandbox.write("node_modules/x/index.js", "x\n");
        sandbox.write("src/node_modules/y.js", "y\n");
        sandbox.write("dist/bundle.js", "b\n");
        sandbox.write("notes.tmp", "t\n");
        sandbox.write("debug.log", "l\n");
    }

    // Runs vesk from a folder below the project root, where it has to find the link by looking
    // upwards. The path is relative to the working folder.
    Outcome runIn(const fs::path& rel, std::vector<std::string> args) {
        Launch l = launch(std::move(args));
        l.cwd = sandbox.work() / rel;
        return runPiped(l);
    }
};

// Names are sorted, and node_modules/ appears once although it exists both at the top and under
// src/. The JSON form gives the count of 2 instead.
const std::string kLeftOut =
    "Left out (the platform installs and builds them, or they are private): .env, debug.log, "
    "dist/, node_modules/, notes.tmp\n";
// Sizes are rounded to units of 1024 bytes: 1500 / 1024 is 1.46 and shows as 1 KB, while src/ with
// 1600 gives 1.56 and shows as 2 KB. A folder's total includes its subfolders, so the 100 bytes of
// src/lib/ count in src/ as well. Files of equal size, such as the two of 12 B, go by name.
const std::string kLargest =
    "\nLargest files:\n"
    "   3 KB  assets/logo.png\n"
    "   1 KB  src/app.js\n"
    "  100 B  src/lib/util.js\n"
    "   18 B  run.sh\n"
    "   12 B  .gitignore\n"
    "   12 B  index.html\n"
    "\nLargest folders:\n"
    "   3 KB  assets/\n"
    "   2 KB  src/\n"
    "  100 B  src/lib/\n";

// Besides the text, checks that the run leaves no trace: no request, no session file and no
// archive in the temporary folder.
TEST_F(DryRun, ShowsWhatWouldBeUploadedWithoutSigningInOrSending) {
    auto r = vesk({"deploy", "--dry-run"});
    EXPECT_EQ(r.out, "\nReady to upload 6 files (5 KB) to a new project.\n" + kLeftOut + kLargest);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(service.requests().empty());
    EXPECT_FALSE(fs::exists(sandbox.session()));
    EXPECT_TRUE(fs::is_empty(sandbox.tmp()));
}

// The project name can come just from the link file, since the run makes no request. Paths in the
// first listing are relative to the linked folder even though vesk starts in src/.
TEST_F(DryRun, ScansTheLinkedFolderFromBelowItAndNamesTheLinkedProject) {
    linkFolder(sandbox.work(), "a1", "web");
    auto r = runIn("src", {"deploy", "--dry-run", "--yes"});
    // The link's own folder is left out as every deploy leaves it out.
    EXPECT_EQ(r.out, "\nReady to upload 6 files (5 KB) to web.\n" +
                         std::string("Left out (the platform installs and builds them, or they are "
                                     "private): .env, .vesk/, debug.log, dist/, node_modules/, "
                                     "notes.tmp\n") +
                         kLargest);
    EXPECT_EQ(r.status, 0) << r.err;

    // --new sets the link aside: only the current folder, for a project yet to be made.
    r = runIn("src", {"deploy", "--new", "--dry-run"});
    EXPECT_EQ(r.out,
              "\nReady to upload 2 files (2 KB) to a new project.\n"
              "Left out (the platform installs and builds them, or they are private): "
              "node_modules/\n"
              "\nLargest files:\n"
              "   1 KB  app.js\n"
              "  100 B  lib/util.js\n"
              "\nLargest folders:\n"
              "  100 B  lib/\n");
    EXPECT_TRUE(service.requests().empty());
}

// File i holds i bytes, so the total is 1 + 2 + ... + 12 = 78, and f1 and f2 fall off the list of
// files. The remainder by 11 puts f1 and f12 together in d1, which leads the folders with 13 bytes
// although its largest file has 12. Of the eleven folders, d2 with 2 bytes is cut.
TEST_F(DryRun, ListsOnlyTheTenLargest) {
    fs::remove_all(sandbox.work());
    for (int i = 1; i <= 12; ++i) {
        sandbox.write("d" + std::to_string(i % 11) + "/f" + std::to_string(i), std::string(i, 'x'));
    }
    auto r = vesk({"deploy", "--dry-run"});
    EXPECT_EQ(r.out,
              "\nReady to upload 12 files (78 B) to a new project.\n"
              "\nLargest files:\n"
              "  12 B  d1/f12\n"
              "  11 B  d0/f11\n"
              "  10 B  d10/f10\n"
              "   9 B  d9/f9\n"
              "   8 B  d8/f8\n"
              "   7 B  d7/f7\n"
              "   6 B  d6/f6\n"
              "   5 B  d5/f5\n"
              "   4 B  d4/f4\n"
              "   3 B  d3/f3\n"
              "\nLargest folders:\n"
              "  13 B  d1/\n"
              "  11 B  d0/\n"
              "  10 B  d10/\n"
              "   9 B  d9/\n"
              "   8 B  d8/\n"
              "   7 B  d7/\n"
              "   6 B  d6/\n"
              "   5 B  d5/\n"
              "   4 B  d4/\n"
              "   3 B  d3/\n");
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(DryRun, NamesThatWouldBreakALineOrTurnItAroundAreShownEscaped) {
    fs::remove_all(sandbox.work());
    // A line feed would forge a line of the listing; a right-to-left override would show
    // "invoice_exe.pdf" for a program.
    sandbox.write("notes\n  9 KB  fake.txt", std::string(20, 'n'));
    // The literal is split because a hex escape takes in as many hex digits as follow: without the
    // break the f of "fdp" would become part of the last byte.
    sandbox.write(
        "invoice_\xe2\x80\xae"
        "fdp.exe",
        std::string(10, 'i'));
    sandbox.write("a\tb/c.txt", "c");
    sandbox.write("debug\n.log", "l\n");
    auto r = vesk({"deploy", "--dry-run"});
    // Names that need escaping are put in quotes as a whole, and this holds for left-out names,
    // files and folders alike. The total is 20 + 10 + 1 = 31 bytes.
    EXPECT_EQ(r.out,
              "\nReady to upload 3 files (31 B) to a new project.\n"
              "Left out (the platform installs and builds them, or they are private): "
              "\"debug\\n.log\"\n"
              "\nLargest files:\n"
              "  20 B  \"notes\\n  9 KB  fake.txt\"\n"
              "  10 B  \"invoice_\\u202efdp.exe\"\n"
              "   1 B  \"a\\tb/c.txt\"\n"
              "\nLargest folders:\n"
              "  1 B  \"a\\tb/\"\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);

    // An error names such a folder the same way (root reads it whatever its permissions).
    if (geteuid() == 0) return;
    fs::create_directory(sandbox.work() / "locked\n\xe2\x80\xae");
    fs::permissions(sandbox.work() / "locked\n\xe2\x80\xae", fs::perms::none);
    r = vesk({"deploy", "--dry-run"});
    // Access is given back before the checks, so the folder can be read and removed again whatever
    // their result.
    fs::permissions(sandbox.work() / "locked\n\xe2\x80\xae", fs::perms::owner_all);
    EXPECT_EQ(r.err, "vesk: open \"" + (sandbox.work() / "locked").string() +
                         "\\n\\u202e\": permission denied\n");
    EXPECT_EQ(r.status, 1);
}

// With --json the error still goes to standard error as plain text, and standard output stays
// empty, so a reader of the JSON gets no half document.
TEST_F(DryRun, NothingToUploadIsTheDeployError) {
    fs::remove_all(sandbox.work());
    sandbox.write(".env", "A=1\n");
    for (const auto& args : {std::vector<std::string>{"deploy", "--dry-run"},
                             std::vector<std::string>{"deploy", "--dry-run", "--json"}}) {
        auto r = vesk(args);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "vesk: there is nothing to upload in this folder\n");
        EXPECT_EQ(r.status, 1);
    }
}

// The escape character is put into both the project name and a file name, to check that it is
// escaped in the raw output and comes back intact after parsing.
TEST_F(DryRun, JsonHoldsEveryPathWithItsSizeAndExecuteBit) {
    linkFolder(sandbox.work(), "a1", "w\x1b[2Jeb");
    sandbox.write("odd\x1bname.txt", "12345");
    auto r = vesk({"deploy", "--json", "--dry-run"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    ASSERT_TRUE(r.out.ends_with("}\n"));
    // The first line feed is also the last character, so the document takes up exactly one line.
    EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << "one compact document";
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << "control characters are escaped";
    // With exceptions turned off, bad input gives a discarded value, which the next check reports
    // together with the output.
    auto doc = nlohmann::json::parse(r.out, nullptr, false);
    ASSERT_FALSE(doc.is_discarded()) << r.out;
    EXPECT_EQ(doc["folder"], sandbox.work().string());
    EXPECT_EQ(doc["project"], (nlohmann::json{{"id", "a1"}, {"name", "w\x1b[2Jeb"}}));
    const nlohmann::json files = nlohmann::json::parse(R"([
        {"path": ".gitignore", "size": 12, "executable": false},
        {"path": "assets/logo.png", "size": 3000, "executable": false},
        {"path": "index.html", "size": 12, "executable": false},
        {"path": "odd\u001bname.txt", "size": 5, "executable": false},
        {"path": "run.sh", "size": 18, "executable": true},
        {"path": "src/app.js", "size": 1500, "executable": false},
        {"path": "src/lib/util.js", "size": 100, "executable": false}])");
    EXPECT_EQ(doc["files"], files);
    // The 4642 bytes of the fixture plus the 5 of the added file.
    EXPECT_EQ(doc["total_size"], 4647);
    // The values count the entries left out under one name: node_modules/ has 2, one at the top
    // and one in src/.
    EXPECT_EQ(doc["left_out"], (nlohmann::json{{".env", 1},
                                               {".vesk/", 1},
                                               {"debug.log", 1},
                                               {"dist/", 1},
                                               {"node_modules/", 2},
                                               {"notes.tmp", 1}}));
    // Members in a fixed order, map keys sorted.
    EXPECT_TRUE(r.out.starts_with("{\"folder\":")) << r.out;
    EXPECT_NE(r.out.find(R"(,"left_out":{".env":1,".vesk/":1,"debug.log":1,"dist/":1,)"
                         R"("node_modules/":2,"notes.tmp":1},"left_out_paths":[)"),
              std::string::npos)
        << r.out;
    EXPECT_TRUE(service.requests().empty());
}

// The fixture has files to upload, so the refusal comes from the combination of flags alone.
TEST_F(DryRun, JsonWithoutDryRunIsRefusedBeforeAnything) {
    auto r = vesk({"deploy", "--json"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "vesk: --json goes with --dry-run: vesk deploy --dry-run --json\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(service.requests().empty());
}

}  // namespace
}  // namespace vesk::testing
