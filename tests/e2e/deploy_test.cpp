/*
 * Runs vesk as a separate process against a local service and checks deploy and init from three
 * sides: the printed text and exit status, the requests the service recorded, and the files left
 * on disk. A test first puts projects, links and service settings in place, then launches vesk
 * either piped or at a terminal, and last reads the recorded state back. Recorded requests add up
 * over a test, so a test with several runs has to allow for the earlier ones. Terminal tests wait
 * for a known piece of output before they type or signal, which fixes the moment at which vesk is
 * disturbed.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "fifo.hpp"
#include "service_fixture.hpp"

namespace vesk::testing {
namespace {

namespace fs = std::filesystem;

// The project most tests here deploy to.
const local::AppRecord kWeb{.id = "app_1", .name = "web", .subdomain = "web.apps.example.test"};

// Starts signed in with four files, of which index.html and src/app.js are uploaded while .env and
// node_modules/ are left out. The "2 files" and the entry lists expected below follow from this
// set.
class Deploy : public ServiceTest {
  protected:
    // GoogleTest calls just the most derived SetUp, so the base one has to be called by hand, and
    // before signing in.
    void SetUp() override {
        ServiceTest::SetUp();
        signIn();
        sandbox.write("index.html", "<h1>hi</h1>\n");
        sandbox.write("src/app.js", "console.log('hi')\n");
        sandbox.write(".env", "SECRET=1\n");
        sandbox.write("node_modules/x/index.js", "x\n");
    }

    // Looks at the newest project, so after a deploy with --new it reads the new project's upload
    // and not that of the project linked above. The index counts from 0.
    std::vector<std::string> uploadedEntries(std::size_t upload = 0) {
        return uploadedNames(lastAppId(), upload);
    }

    // Gives an empty string when the service holds no project, as back() on an empty list would be
    // undefined.
    std::string lastAppId() {
        return service.edit([](local::State& state) {
            return state.apps.empty() ? std::string() : state.apps.back().id;
        });
    }

    // Looks for the upload archive by its name prefix, directly in the temporary folder and not
    // below it. Other files there do not count against the run.
    bool tmpIsClean() {
        for (const auto& entry : fs::directory_iterator(sandbox.tmp())) {
            if (entry.path().filename().string().starts_with("vesk-upload-")) return false;
        }
        return true;
    }
};

// Covers the whole first deploy in an unlinked folder: scan, summary, project creation, link file,
// upload and build. The host in the live address is left open, as the project is made during the
// run.
TEST_F(Deploy, FirstDeployWithoutConsoleTakesTheDefaultsAndGoesLive) {
    auto r = vesk({"deploy", "--yes"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("Looking at your project…\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nReady to upload 2 files ("), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Left out (the platform installs and builds them, or they are private): "
                         ".env, node_modules/\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Uploaded. Building…\n"), std::string::npos);
    EXPECT_NE(r.out.find("\n✓ Live: https://"), std::string::npos) << r.out;
    EXPECT_TRUE(fs::exists(sandbox.work() / ".vesk" / "project.json"));
    EXPECT_EQ(uploadedEntries(), (std::vector<std::string>{"index.html", "src/app.js"}));
    auto uploads = service.requests("POST", "/apps/" + lastAppId() + "/source");
    // ASSERT ends the test here if the count is off, so uploads[0] below is never read from an
    // empty list.
    ASSERT_EQ(uploads.size(), 1u);
    // The message travels form-encoded in the query: "vesk deploy: 2 files" has its spaces turned
    // into + and its colon into %3A.
    EXPECT_EQ(uploads[0].target, "/apps/" + lastAppId() + "/source?message=vesk+deploy%3A+2+files");
    EXPECT_EQ(uploads[0].header("Content-Type"), "application/gzip");
    EXPECT_TRUE(tmpIsClean());
}

// The run starts in src/, but the link sits one level up, so entry names are relative to the
// linked folder: src/app.js and not app.js. No --yes is given: a piped run on a linked project
// goes ahead without asking.
TEST_F(Deploy, RedeployFromASubfolderUploadsTheWholeLinkedFolder) {
    given.project(kWeb).linkedTo(sandbox.work());
    Launch l = launch({"deploy"});
    l.cwd = sandbox.work() / "src";
    auto r = runPiped(l);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Ready to upload 2 files"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" to web.\n"), std::string::npos);
    EXPECT_EQ(uploadedEntries(), (std::vector<std::string>{"index.html", "src/app.js"}));
    EXPECT_TRUE(r.out.ends_with("\n✓ Live: https://web.apps.example.test\n")) << r.out;
}

TEST_F(Deploy, NewInASubfolderLinksTheSubfolderAndLeavesTheLinkAbove) {
    given.project(kWeb).linkedTo(sandbox.work());
    Launch l = launch({"deploy", "--new", "--yes"});
    l.cwd = sandbox.work() / "src";
    auto r = runPiped(l);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(sandbox.work() / "src" / ".vesk" / "project.json"));
    EXPECT_NE(sandbox.read(sandbox.work() / ".vesk" / "project.json").find("app_1"),
              std::string::npos);
    EXPECT_EQ(uploadedEntries(), (std::vector<std::string>{"app.js"}));
}

// Status 2 tells a build that ended badly from a run that vesk refused, which ends with 1. An
// empty file with a special name is enough to make the local service fail or cancel the build.
TEST_F(Deploy, FailedAndCancelledBuildsEndWithStatusTwo) {
    struct Case {
        std::string file;
        std::string tail;
    };
    const Case cases[] = {
        {"FAIL_BUILD",
         "\n✗ The deployment failed.\n  The build failed: FAIL_BUILD asks for it. Remove that file "
         "and deploy again.\n"},
        {"CANCEL_BUILD", "\nThe deployment was cancelled.\n"},
    };
    given.project(kWeb).linkedTo(sandbox.work());
    for (const auto& c : cases) {
        sandbox.write(c.file, "");
        auto r = vesk({"deploy"});
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(r.out.ends_with(c.tail)) << r.out;
        EXPECT_TRUE(r.err.ends_with("vesk: exit status 2\n")) << r.err;
        EXPECT_TRUE(tmpIsClean());
        // Without this the second case would upload FAIL_BUILD together with CANCEL_BUILD, and its
        // outcome would no longer depend on its own file.
        fs::remove(sandbox.work() / c.file);
    }
}

// Takes two refusals in turn: an unlinked folder with neither a terminal nor --yes, then a link
// whose project the service does not hold. The request check at the end covers both runs.
TEST_F(Deploy, RefusalsComeBeforeAnyUpload) {
    {
        auto r = vesk({"deploy"});
        EXPECT_EQ(r.err,
                  "vesk: vesk deploy sets a new project up with a few questions: run it in a "
                  "terminal, or add "
                  "--yes to take the defaults\n");
        EXPECT_EQ(r.status, 1);
    }
    // The service has no project with the id "gone", so the name in the error can come just from
    // the link file.
    linkFolder(sandbox.work(), "gone", "old-name");
    auto r = vesk({"deploy"});
    EXPECT_EQ(r.err,
              "vesk: the project this folder was linked to (old-name) no longer exists: run vesk "
              "deploy --new\n");
    EXPECT_TRUE(service.requests("POST", "").empty());
}

TEST_F(Deploy, NothingToUploadIsAnErrorBeforeAnyRequest) {
    fs::remove_all(sandbox.work());
    // The folder itself was removed along with the fixture's files, and vesk needs it back as its
    // working folder.
    fs::create_directories(sandbox.work());
    sandbox.write(".env", "A=1\n");
    sandbox.write("node_modules/a.js", "");
    auto r = vesk({"deploy", "--yes"});
    EXPECT_EQ(r.err, "vesk: there is nothing to upload in this folder\n");
    EXPECT_EQ(r.status, 1);
    // The whole log is compared, so this also relies on the sign-in in SetUp leaving no recorded
    // request.
    EXPECT_TRUE(service.requests().empty());
}

// The --yes flag takes defaults but does not override this refusal. The record is copied first
// because kWeb is constant and shared by the other tests.
TEST_F(Deploy, GitDeployedProjectIsRefused) {
    local::AppRecord fromGit = kWeb;
    fromGit.gitRepo = "https://git.example.test/web.git";
    given.project(fromGit).linkedTo(sandbox.work());
    auto r = vesk({"deploy", "--yes"});
    EXPECT_EQ(r.err,
              "vesk: web deploys from https://git.example.test/web.git: push there to deploy it. "
              "To deploy "
              "this folder instead, make it a project of its own: vesk deploy --new\n");
    EXPECT_EQ(r.status, 1);
}

TEST_F(Deploy, AnsweringNoAtATerminalUploadsNothing) {
    given.project(kWeb).linkedTo(sandbox.work());
    TerminalRun run(launch({"deploy"}));
    // Typing starts after the prompt has appeared, so the answer is surely given to this question.
    ASSERT_TRUE(run.waitForOutput("Upload and deploy? (Y/n): "));
    run.type("n\n");
    auto r = run.finish();
    // The typed "n" is not part of r.out, which is why the prompt and the reply stand directly
    // next to each other here.
    EXPECT_TRUE(r.out.ends_with("Upload and deploy? (Y/n): Nothing was uploaded.\n")) << r.out;
    // Declining is a normal end of the run and not an error.
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(service.requests("POST", "/apps/app_1/source").empty());
    EXPECT_TRUE(tmpIsClean());
}

// The signal is sent after "Uploaded." has been printed, so the archive has already been made and
// used by then. Status 128 + SIGINT is 130.
TEST_F(Deploy, InterruptDuringTheFollowLeavesNoArchive) {
    given.project(kWeb).linkedTo(sandbox.work());
    service.edit([](local::State& state) { state.linesPerPoll = 1; });
    TerminalRun run(launch({"deploy", "-y"}));
    ASSERT_TRUE(run.waitForOutput("Uploaded. Building…\n"));
    run.signal(SIGINT);
    auto r = run.finish();
    EXPECT_EQ(r.status, 128 + SIGINT);
    EXPECT_TRUE(tmpIsClean());
}

TEST_F(Deploy, DetachUploadsAndLeavesTheBuildToTheService) {
    given.project(kWeb).linkedTo(sandbox.work());
    // The queue is set before the launch, so the build cannot be finished by the time vesk
    // returns.
    service.edit([](local::State& state) { state.buildQueue = 2; });
    auto r = vesk({"deploy", "--detach"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // Takes a copy of the list, which can then be read outside the callback.
    auto deployments = service.edit([](local::State& state) { return state.deployments; });
    ASSERT_EQ(deployments.size(), 1u);
    const std::string id = deployments.back().id;
    EXPECT_TRUE(r.out.ends_with(
        "Uploaded. Building…\nDeployment " + id +
        " is building at the service.\nFollow it with vesk logs --build --follow; vesk "
        "status shows where it stands.\n"))
        << r.out;
    EXPECT_EQ(uploadedEntries(), (std::vector<std::string>{"index.html", "src/app.js"}));
    // Not a single poll of the build.
    for (const auto& request : service.requests())
        EXPECT_FALSE(request.target.starts_with("/deployments")) << request.target;
    EXPECT_TRUE(tmpIsClean());
}

// Detaching changes what happens after the upload and does not stand in for --yes: at a terminal
// the question still comes first.
TEST_F(Deploy, DetachAsksTheSameQuestionFirst) {
    given.project(kWeb).linkedTo(sandbox.work());
    TerminalRun run(launch({"deploy", "--detach"}));
    ASSERT_TRUE(run.waitForOutput("Upload and deploy? (Y/n): "));
    run.type("y\n");
    auto r = run.finish();
    EXPECT_NE(r.out.find("Upload and deploy? (Y/n): Uploading "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" is building at the service.\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(service.requests("POST", "/apps/app_1/source").size(), 1u);
}

// The prompt appears after the scan and before the packing, so waiting for it opens the gap in
// which the file is swapped. Following the link would upload a file from outside the project.
TEST_F(Deploy, FileSwappedForAPipeOrLinkAfterTheScanIsRefused) {
    sandbox.write(sandbox.root() / "outside.txt", "not for upload\n");
    struct Case {
        std::string what;
        std::function<void(const fs::path&)> swap;
    };
    const Case cases[] = {
        {"a named pipe", [](const fs::path& p) { makeFifo(p); }},
        {"a symbolic link",
         [this](const fs::path& p) { fs::create_symlink(sandbox.root() / "outside.txt", p); }},
    };
    given.project(kWeb).linkedTo(sandbox.work());
    for (const auto& c : cases) {
        Launch l = launch({"deploy"});
        // Opening a named pipe for reading normally blocks until a writer appears. The limit turns
        // such a hang into a failure of this test.
        l.timeout = std::chrono::seconds(20);
        TerminalRun run(l);
        ASSERT_TRUE(run.waitForOutput("Upload and deploy? (Y/n): ")) << c.what;
        // The name has to be free first, as neither a pipe nor a link can be created over an
        // existing file.
        fs::remove(sandbox.work() / "src/app.js");
        c.swap(sandbox.work() / "src/app.js");
        run.type("y\n");
        auto r = run.finish();
        EXPECT_TRUE(r.err.starts_with("vesk: src/app.js: open ")) << r.err;
        EXPECT_TRUE(r.err.ends_with("/src/app.js: " + c.what +
                                    ", not a regular file (did it change while packing?)\n"))
            << r.err;
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_TRUE(service.requests("POST", "/apps/app_1/source").empty()) << c.what;
        EXPECT_TRUE(tmpIsClean());
        // The swapped entry must go before the file is written again: a write through the link
        // would change outside.txt, and a write to the pipe would wait for a reader.
        fs::remove(sandbox.work() / "src/app.js");
        sandbox.write("src/app.js", "console.log('hi')\n");
    }
}

const std::string kStoppedFollowing =
    "\nStopped following; the build goes on at Orvandi. Watch it with vesk status or vesk logs "
    "--build.\n";

// Stopping ends the watching and not the build, so the deployment must not be cancelled at the
// service. Both ways of stopping have to give the same text and status 130.
TEST_F(Deploy, StoppingTheFollowSaysTheBuildGoesOnAndStopsAtOnce) {
    struct Case {
        std::string how;
        bool stdinPipe;  // the output stays a terminal
        std::function<void(TerminalRun&)> stop;
    };
    // In the first case the byte 3 is typed and the terminal turns it into an interrupt. In the
    // second, standard input is a pipe, so the signal is sent to the process directly.
    const Case cases[] = {
        {"Ctrl-C at the terminal", false, [](TerminalRun& run) { run.type("\x03"); }},
        {"an interrupt signal to a run reading a pipe", true,
         [](TerminalRun& run) { run.signal(SIGINT); }},
    };
    given.project(kWeb).linkedTo(sandbox.work());
    // A long queue: the build will not end while the test runs.
    service.edit([](local::State& state) { state.buildQueue = 1000; });
    for (const Case& c : cases) {
        // Marks where this run's requests begin, so polls of the previous case are not counted.
        const std::size_t before = service.requests().size();
        Launch l = launch({"deploy", "-y"});
        l.stdinPipe = c.stdinPipe;
        TerminalRun run(l);
        ASSERT_TRUE(run.waitForOutput(" ahead of yours.\n")) << c.how;
        // The first poll has been answered: the follow now waits 3 seconds before the next.
        auto stopped = std::chrono::steady_clock::now();
        c.stop(run);
        auto r = run.finish();
        auto took = std::chrono::steady_clock::now() - stopped;
        EXPECT_TRUE(r.out.ends_with(" ahead of yours.\n" + kStoppedFollowing)) << c.how << r.out;
        EXPECT_EQ(r.err, "vesk: exit status 130\n") << c.how;
        EXPECT_EQ(r.status, 130) << c.how;
        // The next poll is due after 3 seconds, so ending within 2 shows that the wait was
        // interrupted and did not run out.
        EXPECT_LT(took, std::chrono::milliseconds(2000))
            << c.how << ": the wait between polls was not cut short";
        const auto requests = service.requests();
        std::size_t polls = 0;
        for (std::size_t i = before; i < requests.size(); ++i)
            polls += requests[i].target.ends_with("/logs") ? 1 : 0;
        // One poll was answered before the stop, and a second would mean that vesk asked again
        // after being interrupted.
        EXPECT_EQ(polls, 1u) << c.how;
        EXPECT_TRUE(tmpIsClean()) << c.how;
        auto deployments = service.edit([](local::State& state) { return state.deployments; });
        ASSERT_FALSE(deployments.empty());
        EXPECT_NE(deployments.back().state, "CANCELLED") << c.how;
    }
}

// Ten names are left out: .env, .vesk/, seven logs and node_modules/. Eight are printed in sorted
// order, which leaves 10 - 8 = 2 for the tail. Giving -y and --yes together is accepted.
TEST_F(Deploy, ManyLeftOutNamesAreCutAfterEight) {
    given.project(kWeb).linkedTo(sandbox.work());
    for (const char* name : {"a.log", "b.log", "c.log", "d.log", "e.log", "f.log", "g.log"})
        sandbox.write(name, "x");
    auto r = vesk({"deploy", "-y", "--yes"});
    // The link folder .vesk/ is left out too, so nine names follow the first eight.
    EXPECT_NE(r.out.find(
                  "private): .env, .vesk/, a.log, b.log, c.log, d.log, e.log, f.log, and 2 more\n"),
              std::string::npos)
        << r.out;
}

}  // namespace
}  // namespace vesk::testing

namespace vesk::testing {
namespace {

// Signs in but writes no files, because init must work in an empty folder, where deploy would stop
// with nothing to upload.
class Init : public ServiceTest {
  protected:
    void SetUp() override {
        ServiceTest::SetUp();
        signIn();
    }
};

TEST_F(Init, SetsAnEmptyFolderUpWithoutUploading) {
    // In an unlinked folder --new changes nothing; each folder gets a project named after it.
    for (std::vector<std::string> args : {std::vector<std::string>{"init"}, {"create", "--new"}}) {
        // The command word doubles as folder name and so as the expected project name: "create"
        // runs in create/ and must print "Created create". The two folders are siblings, so the
        // link made in the first does not reach the second.
        auto folder = sandbox.work() / args[0];
        std::filesystem::create_directories(folder);
        Launch l = launch(args);
        l.cwd = folder;
        auto r = runPiped(l);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(r.out.starts_with("Looking at your project…\n")) << r.out;
        EXPECT_NE(r.out.find("Created " + args[0] + ": https://"), std::string::npos) << r.out;
        EXPECT_TRUE(r.out.ends_with("Deploy it with: vesk deploy\n")) << r.out;
        EXPECT_TRUE(std::filesystem::exists(folder / ".vesk" / "project.json"));
    }
    for (const auto& request : service.requests())
        EXPECT_EQ(request.target.find("/source"), std::string::npos);
}

TEST_F(Init, ALinkedFolderNeedsNew) {
    ASSERT_EQ(vesk({"init"}).status, 0);
    // The name is read back from the service, so the expected error follows whatever name the
    // first run chose.
    const std::string name =
        service.edit([](local::State& state) { return state.apps.back().name; });
    auto r = vesk({"init"});
    EXPECT_EQ(r.err, "vesk: this folder is already linked to " + name +
                         " (vesk unlink, or vesk init --new)\n");
    EXPECT_EQ(r.status, 1);
    // With --new it goes on to the setup, which finds the folder's name taken by the first one.
    auto again = vesk({"init", "--new"});
    EXPECT_EQ(again.err, "vesk: the name work is taken: pick another one\n");
}

}  // namespace
}  // namespace vesk::testing
