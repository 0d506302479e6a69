/*
 * Checks which project files the detection request carries and how the service's answer is
 * decoded. Tests on the fixture put files on disk, in the upload list or in both, then look at the
 * JSON that detectRequest builds from the two. Disk and list are set apart on purpose, since
 * names, recorded sizes and file types each decide whether a text is sent. The decoding tests need
 * no folder and feed JSON text straight into an Analysis.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "base/format.hpp"
#include "create/analysis.hpp"
#include "fifo.hpp"
#include "sandbox.hpp"

namespace vesk::create {
namespace {

class DetectRequest : public ::testing::Test {
  protected:
    // Writes a file in the project folder and, unless it is left out, adds it to the upload list
    // with its size (or the size the scan is said to have seen).
    void file(const std::string& rel, const std::string& text, bool uploaded = true,
              std::optional<std::int64_t> scanned = std::nullopt) {
        sandbox.write(rel, text);
        if (uploaded)
            files.add(rel, scanned.value_or(static_cast<std::int64_t>(text.size())), false);
    }
    // Builds the request anew on each call, so a change to the disk or the list between two calls
    // shows in the second.
    json::Ordered request() { return json::Ordered::parse(detectRequest(sandbox.work(), files)); }
    std::vector<std::string> sentNames() {
        std::vector<std::string> names;
        json::Ordered body = request();
        // The names are not sorted here, so a test's expected list also fixes the order in which
        // the parsed body yields them.
        for (const auto& [name, text] : body["files"].items()) names.push_back(name);
        return names;
    }

    testing::Sandbox sandbox;
    // Must stay below sandbox: members are initialised in the order of declaration, and this one
    // takes its root from sandbox.work().
    scan::FileList files{sandbox.work().string()};
};

TEST_F(DetectRequest, SendsTableFilesAndEveryPath) {
    file("package.json", "{\"name\":\"shop\"}");
    file("src/server.js", "listen()");
    file("prisma/schema.prisma", "datasource db {}");
    file("manage.py", "import django");
    file("lib/tool.py", "x = 1");
    file("UPPER.PY", "x = 1");
    file("docs/package.json", "{}");
    // Same text as package.json: on a file system that ignores letter case it is the same file.
    file("Package.json", "{\"name\":\"shop\"}");

    auto body = request();
    EXPECT_EQ(body["paths"],
              json::Ordered({"package.json", "src/server.js", "prisma/schema.prisma", "manage.py",
                             "lib/tool.py", "UPPER.PY", "docs/package.json", "Package.json"}));
    EXPECT_EQ(sentNames(),
              (std::vector<std::string>{"manage.py", "package.json", "prisma/schema.prisma"}));
    EXPECT_EQ(body["files"]["package.json"], "{\"name\":\"shop\"}");
    // Looks at the raw text, because the position of "files" before "paths" is part of the
    // expected output.
    EXPECT_EQ(detectRequest(sandbox.work(), files).substr(0, 9), "{\"files\":");
}

TEST_F(DetectRequest, EmptyFolderSendsEmptyMembers) {
    EXPECT_EQ(detectRequest(sandbox.work(), files), "{\"files\":{},\"paths\":[]}");
}

TEST_F(DetectRequest, PathsAreWrittenByTheJsonRulesInListOrder) {
    struct Case {
        std::string rel, written;
    };
    const std::vector<Case> cases = {
        {"z.txt", "\"z.txt\""},
        {"caf\xc3\xa9/\xe6\x97\xa5\xe6\x9c\xac.md", "\"caf\xc3\xa9/\xe6\x97\xa5\xe6\x9c\xac.md\""},
        {"bad-\xff-utf8", "\"bad-\xef\xbf\xbd-utf8\""},
        {"a<b>&c.html", "\"a\\u003cb\\u003e\\u0026c.html\""},
        {"quote\"back\\slash\ttab", "\"quote\\\"back\\\\slash\\ttab\""},
        {std::string(200, 'd') + "/" + std::string(200, 'f'),
         "\"" + std::string(200, 'd') + "/" + std::string(200, 'f') + "\""},
        {"a.txt", "\"a.txt\""},
    };
    // Not telling names, so never read: the list alone matters, and no system must hold them.
    std::string want = "{\"files\":{},\"paths\":[";
    for (std::size_t i = 0; i < cases.size(); ++i) {
        files.add(cases[i].rel, 1, false);
        want += (i > 0 ? "," : "") + cases[i].written;
    }
    EXPECT_EQ(detectRequest(sandbox.work(), files), want + "]}");
}

TEST_F(DetectRequest, TakesTwentyTopLevelPythonFilesCountingSkippedOnes) {
    file("manage.py", "# table file, not one of the twenty");
    // The third Python file of the list is too large by its recorded size.
    for (int i = 1; i <= 25; ++i) {
        // The file on disk holds only a few bytes; the recorded size alone, one byte over the
        // limit, keeps m03.py out.
        file(format("m%02d.py", i), format("n = %d", i), true,
             i == 3 ? std::optional<std::int64_t>(kDetectFileLimit + 1) : std::nullopt);
    }

    auto names = sentNames();
    std::vector<std::string> want{"manage.py"};
    for (int i = 1; i <= 20; ++i) {
        // m03.py uses up one of the twenty places without being sent, so m01 to m20 give 19 names
        // and m21.py does not move up. With manage.py that makes 20.
        if (i != 3) want.push_back(format("m%02d.py", i));
    }
    // Needed because manage.py sorts after the numbered names: '0' comes before 'a'.
    std::sort(want.begin(), want.end());
    EXPECT_EQ(names, want);
    EXPECT_EQ(request()["paths"].size(), 26u);
}

TEST_F(DetectRequest, UnreadableChosenFileCountsTowardsTheTwenty) {
    for (int i = 1; i <= 21; ++i) file(format("m%02d.py", i), "x");
    // Removed after it was listed, so it is still chosen from the list and fails only when it is
    // read.
    std::filesystem::remove(sandbox.work() / "m01.py");
    auto names = sentNames();
    EXPECT_EQ(names.size(), 19u);
    EXPECT_EQ(names.front(), "m02.py");
    EXPECT_EQ(names.back(), "m20.py");
}

TEST_F(DetectRequest, SizeLimitIsInclusive) {
    file("Dockerfile", std::string(kDetectFileLimit, 'x'));
    file("Procfile", std::string(kDetectFileLimit + 1, 'x'));
    EXPECT_EQ(sentNames(), std::vector<std::string>{"Dockerfile"});
}

TEST_F(DetectRequest, SecondPassFindsLeftOutFilesButNoPrivateEnvironmentFile) {
    file("index.html", "<h1>hi</h1>");
    file("Dockerfile", "FROM scratch", /*uploaded=*/false);
    file(".streamlit/config.toml", "[server]", false);
    file("example.env", "A=1", false);
    file(".env.example", "A=1", false);
    file(".env.sample", "A=1", false);
    file(".env", "SECRET=1", false);
    file("go.mod", std::string(kDetectFileLimit + 1, 'x'), false);
    std::filesystem::create_directories(sandbox.work() / "Pipfile");  // a folder, not a file

    // The second pass goes by what is on disk: go.mod is over the limit there and Pipfile is a
    // folder. Of the environment files only example.env is taken; names starting with .env are
    // not. The order is by byte value: '.', 'D', 'e', 'i'.
    EXPECT_EQ(sentNames(), (std::vector<std::string>{".streamlit/config.toml", "Dockerfile",
                                                     "example.env", "index.html"}));
    // Files found by the second pass add their text but no path; paths mirrors the upload list
    // alone.
    EXPECT_EQ(request()["paths"], json::Ordered({"index.html"}));
}

TEST_F(DetectRequest, UploadedEnvironmentExampleIsSentFromTheList) {
    file(".env.example", "API_KEY=");
    EXPECT_EQ(sentNames(), std::vector<std::string>{".env.example"});
}

TEST_F(DetectRequest, LinksAndPipesUnderTellingNamesAreNotSent) {
    if (!testing::makeFifo(sandbox.work() / "compose.yaml")) {
        GTEST_SKIP() << "no named pipes in files here";
    }
    // Opening a pipe for reading normally blocks until a writer opens it, so a request that opened
    // compose.yaml without looking at its type could hang. The rescue must be in place before the
    // request is built.
    testing::FifoRescue rescue(sandbox.work() / "compose.yaml");
    sandbox.write(sandbox.root() / "secret.txt", "password=hunter2");
    // Listed by the scan, then swapped for a link to a file outside the folder.
    file("package.json", "{}");
    // The listed file has to go first, since create_symlink fails on a name that exists.
    std::filesystem::remove(sandbox.work() / "package.json");
    std::filesystem::create_symlink(sandbox.root() / "secret.txt", sandbox.work() / "package.json");
    // Found only by the look at the table's names.
    std::filesystem::create_symlink(sandbox.root() / "secret.txt", sandbox.work() / "Dockerfile");
    // An ordinary file beside the links shows that the request is still built and skips only the
    // others.
    file("go.mod", "module shop");

    EXPECT_EQ(sentNames(), std::vector<std::string>{"go.mod"});
}

TEST(AnalysisAnswer, ReadsMembersInAnyLetterCase) {
    Analysis a;
    ASSERT_TRUE(json::decode(R"({"ROOT_DIR":"web","Kind":"node",
        "stack":{"SLUG":"nextjs","nAmE":"Next.js","Detail":"app router"},
        "entry":"server.js","DataBase":{"ENGINE":"postgresql","evidence":"pg"},
        "settings":{"Needed":[{"KEY":"API_KEY","Hint":"from the dashboard"}],
                    "GENERATE":[{"Key":"SECRET"},{"key":"SALT"}]},
        "run":{"IDLE":true},"extra":{"ignored":1}})",
                             a));
    EXPECT_EQ(a.RootDir, "web");
    EXPECT_EQ(a.Kind, "node");
    EXPECT_EQ(a.Stack.Slug, "nextjs");
    EXPECT_EQ(a.Stack.Name, "Next.js");
    EXPECT_EQ(a.Stack.Detail, "app router");
    EXPECT_EQ(a.Entry, "server.js");
    // Stops the test here if the member is empty, as the next lines dereference it.
    ASSERT_TRUE(a.Database);
    EXPECT_EQ(a.Database->Engine, "postgresql");
    EXPECT_EQ(a.Database->Evidence, "pg");
    ASSERT_EQ(a.Settings.Needed.size(), 1u);
    EXPECT_EQ(a.Settings.Needed[0].Key, "API_KEY");
    EXPECT_EQ(a.Settings.Needed[0].Hint, "from the dashboard");
    ASSERT_EQ(a.Settings.Generate.size(), 2u);
    EXPECT_EQ(a.Settings.Generate[1].Key, "SALT");
    ASSERT_TRUE(a.Run);
    EXPECT_TRUE(a.Run->Idle);
}

TEST(AnalysisAnswer, AbsentAndNullPartsStayEmpty) {
    Analysis a;
    ASSERT_TRUE(json::decode(R"({"kind":"static","database":null})", a));
    EXPECT_EQ(a.Kind, "static");
    // An explicit null leaves the optional empty, just as the absent "run" does.
    EXPECT_FALSE(a.Database);
    EXPECT_FALSE(a.Run);
    EXPECT_TRUE(a.Settings.Needed.empty());
    Analysis b;
    // A value of the wrong type, text where a boolean belongs, fails the whole decoding instead of
    // being skipped.
    EXPECT_FALSE(json::decode(R"({"run":{"idle":"yes"}})", b));
}

}  // namespace
}  // namespace vesk::create
