#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "fifo.hpp"
#include "projects_fixture.hpp"

namespace vesk::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kNotLinked =
    "vesk: this folder is not linked to a project: run vesk link, or pass --project <name>\n";

// Files of the folder (and of the configuration) that are named pipes, links or far too large.
// Every run must end on its own: a run that waits on a pipe is killed after a short while.
class HostileFiles : public ProjectsTest {
  protected:
    Outcome run(std::vector<std::string> args, const fs::path& rel = {}) {
        Launch l = launch(std::move(args));
        l.cwd = sandbox.work() / rel;
        fs::create_directories(l.cwd);
        l.timeout = 20s;
        return runPiped(l);
    }
};

TEST_F(HostileFiles, PipesInTheFolderAreSkippedAndNothingWaits) {
    auto web = given.project({.id = "a1", .name = "web"});
    struct Case {
        std::string name;
        fs::path pipe;  // below the case's folder
        std::vector<std::string> args;
        bool linked;
        std::string outHas;
        std::string err;
        int status;
    };
    const Case cases[] = {
        {"ignore file", ".gitignore", {"deploy", "--yes"}, true, "Ready to upload 1 files", "", 0},
        // Set up as a new project: the .env is read for its variables.
        {"environment file", ".env", {"deploy", "--yes"}, false, "Ready to upload 1 files", "", 0},
        {"link file", ".vesk/project.json", {"status"}, false, "", kNotLinked, 1},
    };
    for (const auto& c : cases) {
        fs::path rel = "case-" + std::to_string(&c - cases);
        sandbox.write(rel / "index.html", "<h1>hi</h1>\n");
        if (c.linked) web.linkedTo(sandbox.work() / rel);
        makeFifo(sandbox.work() / rel / c.pipe);
        auto r = run(c.args, rel);
        EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.out << r.err;
        EXPECT_EQ(r.err, c.err) << c.name;
        EXPECT_NE(r.out.find(c.outHas), std::string::npos) << c.name << "\n" << r.out;
        EXPECT_EQ(r.out.find(".env file"), std::string::npos) << c.name << "\n" << r.out;
    }
}

// A .env of 20 GB (sparse: it takes no disk) is read no further than 256 KiB: its variables are
// not offered, the user is told so before the project is created, and the deploy goes on.
TEST_F(HostileFiles, AHugeEnvFileIsToldBeforeTheProjectIsCreated) {
    const std::string notice =
        "This folder's .env file is larger than 256 KiB, more than vesk reads: its variables are "
        "not offered to the new project (add them with vesk env set KEY).\n";
    sandbox.write("huge/index.html", "<h1>hi</h1>\n");
    sandbox.write("huge/.env", "TOKEN=secret\n");
    fs::resize_file(sandbox.work() / "huge" / ".env", 20ull << 30);
    auto r = run({"deploy", "--yes"}, "huge");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.out.starts_with(notice + "Looking at your project…\n")) << r.out;
    EXPECT_NE(r.out.find("Ready to upload 1 files"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(".env file with"), std::string::npos) << r.out;
    EXPECT_EQ(service.requests("POST", "/apps").size(), 1u);

    // One of exactly 256 KiB is still read.
    std::string text = "TOKEN=secret\n#";
    text.resize(256 * 1024 - 1, 'x');
    sandbox.write("exact/index.html", "<h1>hi</h1>\n");
    sandbox.write("exact/.env", text + "\n");
    r = run({"deploy", "--yes"}, "exact");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find(notice), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("This folder has a .env file with 1 variable(s)."), std::string::npos)
        << r.out;
}

TEST_F(HostileFiles, PipesWhereTheSessionAndUpdateStateLieCountAsAbsent) {
    given.project({.id = "a1", .name = "web"});
    fs::remove(sandbox.session());
    makeFifo(sandbox.session());
    auto r = run({"whoami"});
    EXPECT_EQ(r.err, "vesk: you are not signed in: run vesk login\n");
    EXPECT_EQ(r.status, 1);

    fs::remove(sandbox.session());
    signIn();
    makeFifo(sandbox.config() / "vesk" / "update.json");
    Launch l = launch({"projects"});
    l.env.erase("VESK_NO_UPDATE_CHECK");
    l.timeout = 20s;
    r = runPiped(l);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("web"), std::string::npos) << r.out;
}

TEST_F(HostileFiles, OversizedLinkFileIsNoLink) {
    given.project({.id = "a1", .name = "web"});
    const std::string link = "{\"id\": \"a1\", \"name\": \"web\"}";
    sandbox.write(".vesk/project.json", link + std::string((1u << 20) - link.size(), ' '));
    auto r = run({"status"});
    EXPECT_EQ(r.err, "") << "a link file of exactly 1 MiB still links";
    EXPECT_EQ(r.status, 0);

    sandbox.write(".vesk/project.json", link + std::string((1u << 20) - link.size() + 1, ' '));
    r = run({"status"});
    EXPECT_EQ(r.err, kNotLinked);
    EXPECT_EQ(r.status, 1);
}

TEST_F(HostileFiles, OversizedSessionIsDamaged) {
    std::string session = sandbox.read(sandbox.session());
    sandbox.write(sandbox.session(), session + std::string(1u << 20, ' '));
    auto r = run({"whoami"});
    EXPECT_EQ(r.err, "vesk: " + sandbox.session().string() +
                         " is damaged (larger than 1 MiB): run vesk login again\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(service.requests().empty());
}

}  // namespace
}  // namespace vesk::testing
