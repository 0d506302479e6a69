#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "setup_fixture.hpp"

// Ctrl-D at a question of deploy or init, at a console: the command stops there, with nothing
// more created or sent.
namespace vesk::testing {
namespace {

const std::string kCancelled = "vesk: cancelled: no answer was given\n";

struct Answer {
    std::string prompt;  // waited for on standard output
    std::string typed;
};

struct CancelCase {
    std::string name;
    std::vector<std::string> args;
    std::vector<Answer> answers;  // given before the question that gets Ctrl-D
    std::string lastPrompt;       // the question that gets Ctrl-D
    // What the service was asked to change, in order, besides the analysis.
    std::vector<std::string> writes;
    // The first question the same command asks when run again at a console, when the project
    // was made before the cut and the setup is left to finish; empty when nothing was made, or
    // the setup was done.
    std::string resumesAt = {};
};

class ShopSetup : public SetupTest {
  protected:
    // A Next.js app with a database, a .env and a setting that the analysis names as needed.
    void SetUp() override {
        SetupTest::SetUp();
        const auto folder = sandbox.work();
        sandbox.write(
            folder / "package.json",
            R"({"name":"shop","main":"server.js","dependencies":{"next":"14.2.3","pg":"8.11.0"}})");
        sandbox.write(folder / ".env.example", "PUBLIC_URL=\n");
        sandbox.write(folder / ".env", "DEBUG=1\n");
        given.database({"db_a", "orders", "postgres", "16"});
    }

    std::vector<std::string> writes() const {
        std::vector<std::string> out;
        for (const auto& r : service.requests()) {
            if (r.method == "GET" || r.target == "/git/detect") continue;
            out.push_back(r.method + " " + r.target.substr(0, r.target.find('?')));
        }
        return out;
    }
};

class QuestionCancel : public ShopSetup, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(QuestionCancel, StopsWithNothingMoreSent) {
    const CancelCase& c = GetParam();
    Launch l = launch(c.args);
    TerminalRun run(l);
    for (const Answer& a : c.answers) {
        ASSERT_TRUE(run.waitForOutput(a.prompt)) << "never asked: " << a.prompt;
        run.type(a.typed);
    }
    ASSERT_TRUE(run.waitForOutput(c.lastPrompt)) << "never asked: " << c.lastPrompt;
    run.type("\x04");
    auto r = run.finish();
    EXPECT_TRUE(r.out.ends_with(c.lastPrompt + "\n")) << r.out;
    if (c.resumesAt.empty()) {
        EXPECT_EQ(r.err, kCancelled);
    } else {
        // What is made is said, and how to finish it.
        EXPECT_EQ(r.err,
                  "vesk: cancelled: no answer was given; work is created and this folder "
                  "linked to it: run vesk " +
                      c.args.front() + " to finish its setup\n");
    }
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(writes(), c.writes);
    EXPECT_EQ(r.out.find("Uploading"), std::string::npos) << r.out;
}

const std::string kRight = "Is that right? (Y/n): ";
const std::string kName = "Project name (its address: <name>.apps…) [work]: ";
const std::string kAdd = "Add its variables to the project? (y/N): ";
const std::string kNeeded = "PUBLIC_URL (named in .env.example; Enter to skip): ";
const std::string kDatabase = "Does it need a database? [1]: ";
const std::string kWhich = "Which one? [1]: ";
const std::string kUpload = "Upload and deploy? (Y/n): ";
const std::vector<std::string> kCreated = {"POST /apps"};

std::vector<CancelCase> cases() {
    const std::vector<std::string> deploy = {"deploy"};
    return {
        {"AtTheDetection", deploy, {}, kRight, {}},
        {"AtTheKind", deploy, {{kRight, "n\n"}}, "What is it? [1]: ", {}},
        {"AtTheName", deploy, {{kRight, "\n"}}, kName, {}},
        {"AtTheVariables", deploy, {{kRight, "\n"}, {kName, "\n"}}, kAdd, kCreated, kAdd},
        {"AtAHiddenSetting",
         deploy,
         {{kRight, "\n"}, {kName, "\n"}, {kAdd, "y\n"}},
         kNeeded,
         kCreated,
         kAdd},
        {"AtTheDatabase",
         deploy,
         {{kRight, "\n"}, {kName, "\n"}, {kAdd, "\n"}, {kNeeded, "\n"}},
         kDatabase,
         kCreated,
         kDatabase},
        {"AtTheEngine",
         deploy,
         {{kRight, "\n"}, {kName, "\n"}, {kAdd, "\n"}, {kNeeded, "\n"}, {kDatabase, "\n"}},
         kWhich,
         kCreated,
         kDatabase},
        {"AtAnExistingDatabase",
         deploy,
         {{kRight, "\n"}, {kName, "\n"}, {kAdd, "\n"}, {kNeeded, "\n"}, {kDatabase, "2\n"}},
         kWhich,
         kCreated,
         kDatabase},
        {"AtTheUpload",
         deploy,
         {{kRight, "\n"}, {kName, "\n"}, {kAdd, "\n"}, {kNeeded, "\n"}, {kDatabase, "3\n"}},
         kUpload,
         kCreated},
        {"AtTheUploadAfterAnsweredQuestions",
         {"deploy", "--detach"},
         {{kRight, "\n"},
          {kName, "\n"},
          {kAdd, "y\n"},
          {kNeeded, "https://shop.example\n"},
          {kDatabase, "3\n"}},
         kUpload,
         {"POST /apps", "PATCH /apps/app_1/env"}},
        {"AtInit", {"init"}, {{kRight, "\n"}, {kName, "\n"}}, kAdd, kCreated, kAdd},
    };
}

INSTANTIATE_TEST_SUITE_P(, QuestionCancel, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return info.param.name; });

// Answers every question of a run with Enter, the database question with "No" and the upload
// with "n", until the run ends; the questions asked, in order.
std::vector<std::string> answerAll(TerminalRun& run, std::vector<std::string> expected) {
    std::vector<std::string> asked;
    for (const std::string& prompt : expected) {
        if (!run.waitForOutput(prompt)) break;
        asked.push_back(prompt);
        run.type(prompt == kDatabase ? "3\n" : prompt == kUpload ? "n\n" : "\n");
    }
    return asked;
}

// The next run of the same command, at a console, asks what the cut left unasked, before
// anything is uploaded, and sets nothing up twice; after it, the folder is set up for good.
TEST_P(QuestionCancel, CutShortSetupIsFinishedByTheNextRun) {
    const CancelCase& c = GetParam();
    if (c.resumesAt.empty()) GTEST_SKIP() << "nothing was made, or the setup was done";
    {
        TerminalRun run(launch(c.args));
        for (const Answer& a : c.answers) {
            ASSERT_TRUE(run.waitForOutput(a.prompt));
            run.type(a.typed);
        }
        ASSERT_TRUE(run.waitForOutput(c.lastPrompt));
        run.type("\x04");
        ASSERT_EQ(run.finish().status, 1);
    }
    const bool isInit = c.args.front() == "init";
    std::vector<std::string> rest;
    if (c.resumesAt == kAdd) rest = {kAdd, kNeeded};
    rest.push_back(kDatabase);
    if (!isInit) rest.push_back(kUpload);
    {
        TerminalRun run(launch(c.args));
        EXPECT_EQ(answerAll(run, rest), rest);
        auto r = run.finish();
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("Finishing the setup of work: "), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("Looking at your project"), std::string::npos) << r.out;
        const std::string last =
            isInit ? "Deploy it with: vesk deploy\n" : "Nothing was uploaded.\n";
        EXPECT_TRUE(r.out.ends_with(last)) << r.out;
    }
    EXPECT_EQ(service.requests("POST", "/apps").size(), 1u);
    // The link keeps its two keys; what was pending is gone with the setup done.
    EXPECT_EQ(sandbox.read(sandbox.work() / ".vesk" / "project.json"),
              "{\n  \"id\": \"app_1\",\n  \"name\": \"work\"\n}");
    EXPECT_FALSE(std::filesystem::exists(sandbox.work() / ".vesk" / "setup-pending.json"));
    TerminalRun again(launch({"deploy"}));
    EXPECT_EQ(answerAll(again, {kUpload}), std::vector<std::string>{kUpload});
    auto r = again.finish();
    EXPECT_EQ(r.out.find("setup"), std::string::npos) << r.out;
}

// A deploy whose setup was cut short at the database question, by `cut` there.
void cutAtTheDatabase(TerminalRun& run, const std::function<void(TerminalRun&)>& cut) {
    for (const auto& [prompt, typed] : std::vector<std::pair<std::string, std::string>>{
             {kRight, "\n"}, {kName, "\n"}, {kAdd, "\n"}, {kNeeded, "\n"}}) {
        ASSERT_TRUE(run.waitForOutput(prompt));
        run.type(typed);
    }
    ASSERT_TRUE(run.waitForOutput(kDatabase));
    cut(run);
}

// Ctrl-C ends the run at once, as ever, and a run killed at a question alike: the record made
// before the questions brings them back.
class InterruptedSetup : public ShopSetup, public ::testing::WithParamInterface<int> {};

TEST_P(InterruptedSetup, IsFinishedByTheNextDeploy) {
    {
        TerminalRun run(launch({"deploy"}));
        cutAtTheDatabase(run, [&](TerminalRun& r) { r.signalForeground(GetParam()); });
        EXPECT_NE(run.finish().status, 0);
    }
    TerminalRun run(launch({"deploy"}));
    EXPECT_EQ(answerAll(run, {kDatabase, kUpload}), (std::vector<std::string>{kDatabase, kUpload}));
    auto r = run.finish();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Finishing the setup of work: the database question.\n"),
              std::string::npos)
        << r.out;
    EXPECT_FALSE(std::filesystem::exists(sandbox.work() / ".vesk" / "setup-pending.json"));
}

INSTANTIATE_TEST_SUITE_P(, InterruptedSetup, ::testing::Values(SIGINT, SIGKILL),
                         [](const auto& info) {
                             return info.param == SIGINT ? "CtrlC" : "Killed";
                         });

// A step the service refused is asked again; what was answered before it is not.
TEST_F(ShopSetup, RefusedStepIsAskedAgainByTheNextDeploy) {
    service.script("PATCH", "/apps/app_1/env",
                   answer(500, R"({"error":{"code":"down","message":"store is down"}})"));
    const std::vector<std::pair<std::string, std::string>> answers = {
        {kRight, "\n"}, {kName, "\n"}, {kAdd, "y\n"}, {kNeeded, "\n"}};
    {
        TerminalRun run(launch({"deploy"}));
        for (const auto& [prompt, typed] : answers) {
            ASSERT_TRUE(run.waitForOutput(prompt));
            run.type(typed);
        }
        auto r = run.finish();
        EXPECT_EQ(r.err,
                  "vesk: the variables were not saved: store is down (set them with vesk env "
                  "set); work is created and this folder linked to it: run vesk deploy to finish "
                  "its setup\n");
    }
    TerminalRun run(launch({"deploy"}));
    for (const auto& [prompt, typed] : std::vector<std::pair<std::string, std::string>>{
             {kAdd, "y\n"}, {kNeeded, "\n"}, {kDatabase, "3\n"}, {kUpload, "n\n"}}) {
        ASSERT_TRUE(run.waitForOutput(prompt));
        run.type(typed);
    }
    auto r = run.finish();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Saved 1 variable(s).\n"), std::string::npos) << r.out;
    EXPECT_EQ(service.requests("PATCH", "/apps/app_1/env").size(), 2u);
    EXPECT_EQ(service.requests("POST", "/apps").size(), 1u);
}

// Without a console nothing can be asked: a deploy says in one line what was left undone and
// goes on; init, which has nothing else to do, says how to finish.
TEST_F(ShopSetup, CutShortSetupWithoutAConsole) {
    {
        TerminalRun run(launch({"deploy"}));
        cutAtTheDatabase(run, [](TerminalRun& r) { r.type("\x04"); });
        EXPECT_EQ(run.finish().status, 1);
    }
    auto init = vesk({"init"});
    EXPECT_EQ(init.err,
              "vesk: the setup of work was cut short before the database question: run vesk init "
              "in a terminal to finish it\n");
    EXPECT_EQ(init.status, 1);
    auto r = vesk({"deploy", "--detach"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(
        r.out.starts_with("The setup of work was cut short before the database question: "
                          "run vesk deploy in a terminal to finish it.\n"))
        << r.out;
    EXPECT_EQ(service.requests("POST", "/apps/app_1/source").size(), 1u);
    EXPECT_TRUE(service.requests("GET", "/databases").empty());
    EXPECT_TRUE(std::filesystem::exists(sandbox.work() / ".vesk" / "setup-pending.json"));
    // Linked to another project, the folder has nothing left of this one's setup.
    given.project({.id = "app_9", .name = "other"}).linkedTo(sandbox.work());
    auto other = vesk({"deploy", "--detach"});
    EXPECT_EQ(other.status, 0) << other.err;
    EXPECT_EQ(other.out.find("setup"), std::string::npos) << other.out;
    // Unlinking takes the record with the link: nothing of vesk's is left in the folder.
    EXPECT_EQ(vesk({"unlink"}).status, 0);
    EXPECT_FALSE(std::filesystem::exists(sandbox.work() / ".vesk"));
}

// The folder is linked already: only the confirmation is asked.
TEST_F(SetupTest, CtrlDAtTheConfirmationOfALinkedFolderUploadsNothing) {
    given.project({.id = "app_7", .name = "web", .subdomain = "web.apps.orvandi.local"})
        .linkedTo(sandbox.work());
    sandbox.write("index.html", "<h1>hi</h1>\n");
    TerminalRun run(launch({"deploy"}));
    ASSERT_TRUE(run.waitForOutput("Upload and deploy? (Y/n): "));
    run.type("\x04");
    auto r = run.finish();
    EXPECT_EQ(r.out,
              "\nReady to upload 1 files (12 B) to web.\n"
              "Left out (the platform installs and builds them, or they are private): .vesk/\n"
              "Upload and deploy? (Y/n): \n");
    EXPECT_EQ(r.err, kCancelled);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(service.requests("POST", "/apps/app_7/source").empty());
}

// Without a console nothing is asked, so the end of the input is no answer of anybody's: the
// defaults stand, as before.
TEST_F(SetupTest, PipedInputThatHasEndedTakesTheDefaults) {
    sandbox.write("index.html", "<h1>hi</h1>\n");
    auto r = vesk({"deploy", "--yes", "--detach"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(service.requests("POST", "/apps").size(), 1u);
    EXPECT_EQ(service.requests("POST", "/apps/app_1/source").size(), 1u);
}

}  // namespace
}  // namespace vesk::testing
