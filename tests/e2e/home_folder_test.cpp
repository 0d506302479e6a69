// A home folder or the file system's root is not made a project by a run in the wrong folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "service_fixture.hpp"

namespace vesk::testing {
namespace {

namespace fs = std::filesystem;

const local::AppRecord kWeb{.id = "app_1", .name = "web", .subdomain = "web.apps.example.test"};

// A signed-in user whose home folder (its name with a space and a letter outside ASCII) holds
// private files and one project folder.
class HomeFolder : public ServiceTest {
  protected:
    void SetUp() override {
        ServiceTest::SetUp();
        signIn();
        sandbox.write(home / ".ssh" / "id_ed25519", "-----BEGIN OPENSSH PRIVATE KEY-----\n");
        sandbox.write(home / ".netrc", "machine example.com password hunter2\n");
        sandbox.write(home / "shop" / "index.html", "<h1>shop</h1>\n");
    }

    // vesk in `cwd` with this home folder, standard input an empty pipe.
    Outcome in(const fs::path& cwd, std::vector<std::string> args) const {
        Launch l = launch(std::move(args));
        l.env["HOME"] = home.string();
        l.cwd = cwd;
        return runPiped(l);
    }

    std::string refusal(const std::string& command) const {
        return "vesk: this is your home folder (" + home.string() +
               "): cd into the project's folder, or vesk " + command + " DIR\n";
    }

    const fs::path home = sandbox.root() / "Ana Müller";
};

TEST_F(HomeFolder, AnUnlinkedHomeIsRefusedBeforeAnythingIsScannedCreatedOrSent) {
    const struct {
        const char* where;  // "home", "work" or "shop"
        std::vector<std::string> args;
        const char* command;
    } cases[] = {
        {"home", {"deploy", "--dry-run"}, "deploy"},
        {"home", {"deploy", "--dry-run", "--json"}, "deploy"},
        {"home", {"deploy", "--dry-run", "--why", ".netrc"}, "deploy"},
        {"home", {"deploy"}, "deploy"},
        {"home", {"deploy", "--yes"}, "deploy"},
        {"home", {"deploy", "--yes", "--detach"}, "deploy"},
        {"home", {"init"}, "init"},
        {"home", {"create", "--new"}, "init"},
        {"work", {"deploy", "--dry-run", "HOME"}, "deploy"},
        {"work", {"deploy", "--yes", "HOME/"}, "deploy"},
        {"work", {"init", "HOME"}, "init"},
        {"shop", {"deploy", "--dry-run", ".."}, "deploy"},
        {"shop", {"init", "../../Ana Müller/."}, "init"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        for (std::string& arg : args) {
            if (arg.starts_with("HOME")) arg = home.string() + arg.substr(4);
        }
        const std::string where = c.where;
        const fs::path cwd = where == "home"   ? home
                             : where == "work" ? sandbox.work()
                                               : home / "shop";
        auto r = in(cwd, args);
        EXPECT_EQ(r.err, refusal(c.command)) << c.where << " " << args.back();
        EXPECT_EQ(r.out, "") << args.back();
        EXPECT_EQ(r.status, 1) << args.back();
    }
    EXPECT_TRUE(service.requests().empty());
    EXPECT_FALSE(fs::exists(home / ".vesk"));
    EXPECT_TRUE(fs::is_empty(sandbox.tmp()));
}

TEST_F(HomeFolder, ItsSubfoldersAndTheFoldersAboveItAreProjectsAsAnyOther) {
    auto r = in(home / "shop", {"deploy", "--dry-run"});
    EXPECT_TRUE(r.out.starts_with("\nReady to upload 1 files (14 B) to a new project.\n")) << r.out;
    EXPECT_EQ(r.status, 0) << r.err;

    sandbox.write("index.html", "<h1>hi</h1>\n");
    r = in(home / "shop", {"deploy", "--dry-run", sandbox.work().string()});
    EXPECT_TRUE(r.out.starts_with("\nReady to upload 1 files (12 B) to a new project.\n")) << r.out;
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(HomeFolder, ALinkedHomeDeploysAsAnyLinkedFolder) {
    given.project(kWeb).linkedTo(home);
    auto r = in(home, {"deploy", "--dry-run"});
    EXPECT_TRUE(r.out.starts_with("\nReady to upload 3 files (87 B) to web.\n")) << r.out;
    EXPECT_EQ(r.status, 0) << r.err;

    // From a folder below it too, which the link above takes to the home folder.
    r = in(home / "shop", {"deploy", "--yes"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out.ends_with("\n✓ Live: https://web.apps.example.test\n")) << r.out;
    EXPECT_EQ(uploadedNames("app_1"),
              (std::vector<std::string>{".netrc", ".ssh/id_ed25519", "shop/index.html"}));

    // A new project set aside the link: the home folder is then what would be scanned.
    const std::size_t sent = service.requests().size();
    r = in(home, {"deploy", "--new", "--yes"});
    EXPECT_EQ(r.err, refusal("deploy"));
    EXPECT_EQ(r.status, 1);
    r = in(home, {"init", "--new"});
    EXPECT_EQ(r.err, refusal("init"));
    r = in(home, {"init"});
    EXPECT_EQ(r.err,
              "vesk: this folder is already linked to web (vesk unlink, or vesk init --new)\n");
    EXPECT_EQ(service.requests().size(), sent);
}

TEST_F(HomeFolder, TheRootOfTheFileSystemIsRefusedHoweverItIsReached) {
    fs::create_directory_symlink("/", sandbox.root() / "top");
    const struct {
        fs::path cwd;
        std::vector<std::string> args;
    } cases[] = {
        {"/", {"deploy", "--dry-run"}},
        {"/", {"deploy", "--dry-run", "--json"}},
        {"/", {"deploy", "--dry-run", "--why", "etc/passwd"}},
        {"/", {"deploy"}},
        {sandbox.root() / "top", {"deploy", "--dry-run"}},
        {sandbox.work(), {"deploy", "--dry-run", "/"}},
        {sandbox.work(), {"deploy", "--dry-run", "../top"}},
        {sandbox.work(), {"deploy", "--dry-run", "/etc/.."}},
    };
    const std::string refusal =
        "vesk: / is the root of the file system: cd into the project's folder, or vesk deploy "
        "DIR\n";
    for (const auto& c : cases) {
        auto r = in(c.cwd, c.args);
        EXPECT_EQ(r.err, refusal) << c.cwd << " " << c.args.back();
        EXPECT_EQ(r.out, "") << c.cwd << " " << c.args.back();
        EXPECT_EQ(r.status, 1);
    }
    // A home folder that is the root is told as the root.
    Launch l = launch({"deploy", "--dry-run"});
    l.env["HOME"] = "/";
    l.cwd = "/";
    EXPECT_EQ(runPiped(l).err, refusal);
    EXPECT_TRUE(service.requests().empty());
}

}  // namespace
}  // namespace vesk::testing
