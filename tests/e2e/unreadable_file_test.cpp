// A kept file that vesk cannot read stops a first deployment, and init, before anything is made;
// the dry run marks it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <unistd.h>

#include "service_fixture.hpp"
#include "test_paths.hpp"

namespace vesk::testing {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;
constexpr const char* kSetpriv = "/usr/bin/setpriv";

class UnreadableFile : public ServiceTest {
  protected:
    void SetUp() override {
        ServiceTest::SetUp();
        if (geteuid() == 0 && !fs::exists(kSetpriv))
            GTEST_SKIP() << "root reads any file, and setpriv is not here to run as another user";
        sandbox.write("index.html", "<h1>hi</h1>\n");
        sandbox.write("secret.txt", "top secret\n");
        sandbox.write("src/app.js", "go()\n");
        fs::permissions(sandbox.work() / "secret.txt", fs::perms::none);
    }

    // Runs vesk as a user whom the permissions hold to: root reads whatever they say, so as root
    // the run drops to the user nobody, who is given the sandbox.
    Outcome run(std::vector<std::string> args) {
        Launch l = launch(std::move(args));
        if (geteuid() == 0) {
            ::lchown(sandbox.root().c_str(), kNobody, kNobody);
            for (const auto& entry : fs::recursive_directory_iterator(sandbox.root()))
                ::lchown(entry.path().c_str(), kNobody, kNobody);
            std::vector<std::string> wrapped = {"--reuid=65534", "--regid=65534", "--clear-groups",
                                                "--", kVeskBinary};
            wrapped.insert(wrapped.end(), l.args.begin(), l.args.end());
            l.args = std::move(wrapped);
            l.program = kSetpriv;
        }
        return runPiped(l);
    }
};

const std::string kStop =
    "vesk: cannot read secret.txt (permission denied): make it readable, or leave it out in "
    ".gitignore\n";

TEST_F(UnreadableFile, StopsAFirstDeployAndInitBeforeAnythingIsMade) {
    signIn();
    const std::vector<std::string> commands[] = {
        {"deploy", "--yes"}, {"deploy", "--new", "--yes"}, {"init"}};
    for (const auto& args : commands) {
        auto r = run(args);
        EXPECT_EQ(r.err, kStop) << args[0];
        EXPECT_EQ(r.out, "") << args[0];
        EXPECT_EQ(r.status, 1) << args[0];
    }
    EXPECT_TRUE(service.requests().empty()) << "no analysis, no project";
    EXPECT_FALSE(fs::exists(sandbox.work() / ".vesk"));
}

TEST_F(UnreadableFile, ALinkedDeployStopsWhilePackingWithTheSameWaysOut) {
    signIn();
    given.project({.id = "app_1", .name = "web"}).linkedTo(sandbox.work());
    auto r = run({"deploy", "--yes"});
    EXPECT_EQ(r.err,
              "vesk: secret.txt cannot be read (make it readable, or leave it out in "
              ".gitignore): open " +
                  (sandbox.work() / "secret.txt").string() + ": permission denied\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(service.edit([](local::State& state) { return state.deployments.empty(); }))
        << "no deployment was made";
}

TEST_F(UnreadableFile, NamesTheFirstAndCountsTheOthers) {
    signIn();
    sandbox.write("src/keys.pem", "k\n");
    fs::permissions(sandbox.work() / "src/keys.pem", fs::perms::none);
    auto r = run({"deploy", "--yes"});
    EXPECT_EQ(r.err,
              "vesk: cannot read secret.txt (permission denied) and 1 more file(s): make them "
              "readable, or leave them out in .gitignore\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(UnreadableFile, TheDryRunMarksIt) {
    auto r = run({"deploy", "--dry-run"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\nReady to upload 3 files (28 B) to a new project.\n"
                         "Cannot be read (the deploy would stop): secret.txt\n"
                         "\nLargest files:\n"),
              std::string::npos)
        << r.out;

    r = run({"deploy", "--dry-run", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto doc = nlohmann::json::parse(r.out, nullptr, false);
    ASSERT_FALSE(doc.is_discarded()) << r.out;
    EXPECT_EQ(doc["unreadable"],
              nlohmann::json::parse(R"([{"path": "secret.txt", "reason": "permission denied"}])"));
    EXPECT_EQ(doc["files"].size(), 3u) << "still among the files, as the deploy would pack it";
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(UnreadableFile, LeftOutItStopsNothing) {
    signIn();
    struct Case {
        std::string name;
        std::string where;  // what leaves the unreadable file out
    };
    const Case cases[] = {{"named by .gitignore", ".gitignore"},
                          {"inside a left-out folder", "node_modules"},
                          {"a private file", ".env"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(sandbox.work() / "secret.txt");
        if (c.where == ".gitignore") {
            sandbox.write("secret.txt", "s\n");
            sandbox.write(".gitignore", "secret.txt\n");
            fs::permissions(sandbox.work() / "secret.txt", fs::perms::none);
        } else if (c.where == "node_modules") {
            fs::remove(sandbox.work() / ".gitignore");
            sandbox.write("node_modules/x/secret.txt", "s\n");
            fs::permissions(sandbox.work() / "node_modules/x/secret.txt", fs::perms::none);
        } else {
            sandbox.write(".env", "SECRET=1\n");
            fs::permissions(sandbox.work() / ".env", fs::perms::none);
        }
        auto r = run({"deploy", "--dry-run", "--json"});
        ASSERT_EQ(r.status, 0) << r.err;
        auto doc = nlohmann::json::parse(r.out, nullptr, false);
        ASSERT_FALSE(doc.is_discarded()) << r.out;
        EXPECT_EQ(doc["unreadable"], nlohmann::json::array());
    }
    auto r = run({"deploy", "--yes"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(service.requests("POST", "/apps").size(), 1u);
}

}  // namespace
}  // namespace vesk::testing
