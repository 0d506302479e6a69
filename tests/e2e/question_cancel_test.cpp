#include <gtest/gtest.h>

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
};

class QuestionCancel : public SetupTest, public ::testing::WithParamInterface<CancelCase> {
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
    EXPECT_EQ(r.err, kCancelled);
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
        {"AtTheVariables", deploy, {{kRight, "\n"}, {kName, "\n"}}, kAdd, kCreated},
        {"AtAHiddenSetting",
         deploy,
         {{kRight, "\n"}, {kName, "\n"}, {kAdd, "y\n"}},
         kNeeded,
         kCreated},
        {"AtTheDatabase",
         deploy,
         {{kRight, "\n"}, {kName, "\n"}, {kAdd, "\n"}, {kNeeded, "\n"}},
         kDatabase,
         kCreated},
        {"AtTheEngine",
         deploy,
         {{kRight, "\n"}, {kName, "\n"}, {kAdd, "\n"}, {kNeeded, "\n"}, {kDatabase, "\n"}},
         kWhich,
         kCreated},
        {"AtAnExistingDatabase",
         deploy,
         {{kRight, "\n"}, {kName, "\n"}, {kAdd, "\n"}, {kNeeded, "\n"}, {kDatabase, "2\n"}},
         kWhich,
         kCreated},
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
        {"AtInit", {"init"}, {{kRight, "\n"}, {kName, "\n"}}, kAdd, kCreated},
    };
}

INSTANTIATE_TEST_SUITE_P(, QuestionCancel, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return info.param.name; });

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
