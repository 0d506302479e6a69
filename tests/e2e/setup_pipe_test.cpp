/*
 * Runs the same setup without a terminal, where nobody can answer: each question takes its default
 * and the output shows the choice in place of a prompt. Tests feed the probe a prepared folder,
 * collect its output through pipes and compare it with the requests the service recorded. Where a
 * default cannot work, the setup must end with an error instead of asking again. Tests that loop
 * over cases start a new service for each round, so that ids begin at app_1 again and no earlier
 * request is counted.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "setup_fixture.hpp"

namespace vesk::testing {
namespace {

TEST_F(SetupTest, WithoutConsoleAFolderTheServiceCannotTellBecomesAStaticSite) {
    sandbox.write("notes.txt", "hello");
    // The input holds lines that would be wrong answers to the questions. The run must give the
    // same result as with no input, which shows that the setup does not read it.
    auto r = runPiped(probe(sandbox.work(), "answers\nnobody\nreads\n"));
    EXPECT_EQ(r.out,
              "Looking at your project…\n"
              "We couldn't tell what this project is.\n"
              "What is it? Static site (HTML, CSS, JavaScript)\n"
              "Created work: https://work.apps.orvandi.local\n"
              "\n"
              "Does it need a database? No\n"
              "<app_1 work>\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    auto created = service.requests("POST", "/apps");
    ASSERT_EQ(created.size(), 1u);
    // No stack, build or env members appear: the analysis found nothing, so the request holds just
    // the name and the default kind.
    EXPECT_EQ(created[0].body, R"({"name":"work","subdomain":"work","kind":"static"})");
    EXPECT_EQ(service.requests().size(), 2u);  // the analysis and the creation, nothing more
    EXPECT_EQ(sandbox.read(sandbox.work() / ".vesk" / "project.json"),
              "{\n  \"id\": \"app_1\",\n  \"name\": \"work\"\n}");
}

// The database is created without a question because the requirements name a driver for it. The
// .env file gets the opposite treatment and is only reported, not added.
TEST_F(SetupTest, WithoutConsoleADetectedDatabaseIsCreatedAndLinked) {
    sandbox.write("requirements.txt", "Django==5.0\npsycopg2-binary==2.9.9\n");
    sandbox.write("manage.py", "import django\n");
    sandbox.write(".env", "DEBUG=1\n");
    auto r = runPiped(probe(sandbox.work()));
    EXPECT_EQ(
        r.out,
        "Looking at your project…\n"
        "Detected: Django (django in requirements.txt)\n"
        "Created work: https://work.apps.orvandi.local\n"
        "\n"
        "This folder has a .env file with 1 variable(s). It is not uploaded with your code.\n"
        "Not added (--yes): add them with vesk env set KEY, or run vesk deploy in a terminal.\n"
        "\n"
        "Your code uses postgresql (psycopg2-binary in requirements.txt).\n"
        "Does it need a database? Yes, a new one\n"
        "Which one? PostgreSQL\n"
        "Created the PostgreSQL database work-db.\n"
        "Linked: its connection settings are added to the app.\n"
        "<app_1 work>\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);

    auto created = bodies("POST", "/apps");
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0]["kind"], "python");
    EXPECT_EQ(created[0]["stack"], "django");
    EXPECT_EQ(created[0]["build"], nlohmann::json({{"index", "manage.py"}}));
    // The value is generated on the user's machine and sent with the creation, as in the terminal
    // run.
    EXPECT_TRUE(isSecret(created[0]["env"]["SECRET_KEY"]));
    // Sending the file's variables takes a clear yes, which cannot be given here, so DEBUG must
    // not reach the service.
    EXPECT_TRUE(service.requests("PATCH", "/apps/app_1/env").empty());
    EXPECT_EQ(service.requests("POST", "/databases")[0].body,
              R"({"name":"work-db","type":"postgres"})");
    // Reads the link from the service's own state, which shows that the PUT took effect and was
    // not merely sent.
    EXPECT_EQ(service.edit([](local::State& state) { return state.app("app_1")->databaseId; }),
              "db_2");
}

// One analysis answer and its consequences on the screen and in the creation request.
struct AnalysisCase {
    // The JSON the scripted analysis returns. It also labels the failure messages, since the
    // rounds look alike otherwise.
    const char* answer;
    std::string out;      // what follows "Looking at your project…\n" up to the creation line
    std::string created;  // the creation request's body
    std::string dbLines;  // what follows the empty line after the creation line
};

TEST_F(SetupTest, WithoutConsoleTheAnalysisShapesTheRequests) {
    // Each row varies one thing. The "Slug" and "NAME" keys are understood whatever their case,
    // and a missing kind is left out of the request. An engine's value is matched exactly: "mysql"
    // gives MySQL, while "MySQL" and "cockroach" both end at PostgreSQL, the first entry of the
    // menu. The evidence line repeats the engine as the analysis wrote it.
    const AnalysisCase cases[] = {
        {R"({"kind":"node"})", "Detected: node\n",
         R"({"name":"work","subdomain":"work","kind":"node"})", "Does it need a database? No\n"},
        {R"({"stack":{"Slug":"flask","NAME":"Flask"},"entry":"app.py"})", "Detected: Flask\n",
         R"({"name":"work","subdomain":"work","stack":"flask","build":{"index":"app.py"}})",
         "Does it need a database? No\n"},
        {R"({"kind":"node","root_dir":"web","database":{"engine":"mysql","evidence":"mysql2"}})",
         "Detected: node\n",
         R"({"name":"work","subdomain":"work","kind":"node","build":{"root_dir":"web"}})",
         "Your code uses mysql (mysql2).\nDoes it need a database? Yes, a new one\nWhich one? "
         "MySQL\n"
         "Created the MySQL database work-db.\nLinked: its connection settings are added to the "
         "app.\n"},
        {R"({"kind":"node","database":{"engine":"MySQL","evidence":"code"}})", "Detected: node\n",
         R"({"name":"work","subdomain":"work","kind":"node"})",
         "Your code uses MySQL (code).\nDoes it need a database? Yes, a new one\nWhich one? "
         "PostgreSQL\n"
         "Created the PostgreSQL database work-db.\nLinked: its connection settings are added to "
         "the app.\n"},
        {R"({"kind":"node","database":{"engine":"cockroach","evidence":"code"}})",
         "Detected: node\n", R"({"name":"work","subdomain":"work","kind":"node"})",
         "Your code uses cockroach (code).\nDoes it need a database? Yes, a new one\nWhich one? "
         "PostgreSQL\n"
         "Created the PostgreSQL database work-db.\nLinked: its connection settings are added to "
         "the app.\n"},
    };
    for (const auto& c : cases) {
        // A new service for each row keeps the project at app_1 and leaves exactly one creation to
        // count.
        local::Service fresh;
        local::installRoutes(fresh);
        ASSERT_GT(fresh.start(), 0);
        // The new service knows no tokens yet. This one must be registered before the probe uses
        // the sandbox's sign-in.
        fresh.edit([&](local::State& state) { state.access["test-access"] = "dev@example.com"; });
        sandbox.signIn(fresh.api());
        fresh.script("POST", "/git/detect", answer(200, c.answer));
        Launch l = probe(sandbox.work());
        // Points the probe at this round's service, because the launch was built for the fixture's
        // own.
        l.env["VESK_API_URL"] = fresh.api();
        // The round before linked the folder. Removing the link makes each row start as a new
        // project.
        std::filesystem::remove_all(sandbox.work() / ".vesk");
        auto r = runPiped(l);
        // The creation line and the empty line after it are the same for each row, so the rows
        // hold only what comes before and after them.
        EXPECT_EQ(r.out, "Looking at your project…\n" + c.out +
                             "Created work: https://work.apps.orvandi.local\n\n" + c.dbLines +
                             "<app_1 work>\n")
            << c.answer;
        EXPECT_EQ(r.status, 0) << r.err;
        auto created = fresh.requests("POST", "/apps");
        ASSERT_EQ(created.size(), 1u);
        EXPECT_EQ(created[0].body, c.created) << c.answer;
    }
}

TEST_F(SetupTest, TellingFilesTheUploadLeavesOutAreSentButNoPrivateOnes) {
    // Ignores three files that describe the project. They are left out of the upload, yet two of
    // them are still sent to the analysis.
    sandbox.write(".gitignore", "Dockerfile\n.env.example\nexample.env\n");
    sandbox.write("Dockerfile", "FROM nginx\nCMD [\"nginx\", \"-g\", \"daemon off;\"]\n");
    // This example carries a value, while the one in example.env is empty. Only the empty one may
    // be sent.
    sandbox.write(".env.example", "PRIVATE_HINT=1\n");
    sandbox.write("example.env", "PUBLIC_HINT=\n");
    sandbox.write(".env", "TOKEN=secret\n");
    sandbox.write("site/index.html", "<p>hi</p>");
    auto r = runPiped(probe(sandbox.work()));
    EXPECT_EQ(r.status, 0) << r.err;
    auto detect = bodies("POST", "/git/detect");
    ASSERT_EQ(detect.size(), 1u);
    const auto& paths = detect[0]["paths"];
    EXPECT_NE(std::find(paths.begin(), paths.end(), "site/index.html"), paths.end()) << paths;
    // .env is missing from the paths although .gitignore does not name it.
    for (const char* left : {"Dockerfile", ".env.example", "example.env", ".env"}) {
        EXPECT_EQ(std::find(paths.begin(), paths.end(), left), paths.end()) << left;
    }
    const auto& files = detect[0]["files"];
    // The Dockerfile's text is sent although its path is not listed: the paths describe the
    // upload, the files give the analysis its evidence.
    EXPECT_EQ(files["Dockerfile"], "FROM nginx\nCMD [\"nginx\", \"-g\", \"daemon off;\"]\n");
    EXPECT_EQ(files["example.env"], "PUBLIC_HINT=\n");
    EXPECT_FALSE(files.contains(".env.example"));
    EXPECT_FALSE(files.contains(".env"));
    // An ordinary page is listed by path only; its content stays out of the request.
    EXPECT_FALSE(files.contains("site/index.html"));
}

TEST_F(SetupTest, WithoutConsoleAnIdleDockerfileIsRefused) {
    // There is no CMD, so nothing of the user's would start in the container.
    sandbox.write("Dockerfile", "FROM alpine\nCOPY . /srv\n");
    auto r = runPiped(probe(sandbox.work()));
    EXPECT_EQ(r.out, "Looking at your project…\nDetected: docker\n");
    EXPECT_EQ(
        r.err,
        "vesk: this folder's Dockerfile only keeps the container alive (nothing starts): give it "
        "a CMD that runs your app\n");
    EXPECT_EQ(r.status, 1);
    // The refusal comes before the creation, so there is no project on the service and no link in
    // the folder to clean up.
    EXPECT_TRUE(service.requests("POST", "/apps").empty());
    EXPECT_FALSE(std::filesystem::exists(sandbox.work() / ".vesk"));
}

TEST_F(SetupTest, WithoutConsoleAFolderNameWithoutLatinLettersCannotName) {
    auto folder = sandbox.work() / "日本語";
    sandbox.write(folder / "index.html", "<p>hi</p>");
    auto r = runPiped(probe(folder));
    // The hint is printed once. In a terminal the question would follow again, but here the empty
    // name ends the setup.
    EXPECT_EQ(r.out,
              "Looking at your project…\n"
              "Detected: Static site (index.html)\n"
              "  1-63 letters a-z, digits and dashes.\n");
    EXPECT_EQ(r.err, "vesk: \"\" can't be a project name\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(service.requests("POST", "/apps").empty());
}

TEST_F(SetupTest, WithoutConsoleARefusedNameEndsTheSetup) {
    sandbox.write("index.html", "<p>hi</p>");
    given.project({.id = "app_taken", .name = "work"});
    auto r = runPiped(probe(sandbox.work()));
    EXPECT_EQ(r.out, "Looking at your project…\nDetected: Static site (index.html)\n");
    EXPECT_EQ(r.err, "vesk: the name work is taken: pick another one\n");
    EXPECT_EQ(r.status, 1);
    // One attempt only: without a person to pick another name, the refusal is final.
    EXPECT_EQ(service.requests("POST", "/apps").size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(sandbox.work() / ".vesk"));
}

TEST_F(SetupTest, AnalysisFailures) {
    // A service without the analysis is treated like one that cannot tell: the setup falls back to
    // a static site and succeeds.
    service.script("POST", "/git/detect", answer(404, R"({"error":"no analyser here"})"));
    auto r = runPiped(probe(sandbox.work()));
    EXPECT_TRUE(
        r.out.starts_with("Looking at your project…\nWe couldn't tell what this project is.\n"
                          "What is it? Static site"))
        << r.out;
    EXPECT_EQ(r.status, 0);

    // Any other failure must not be mistaken for "cannot tell". The body is not JSON, so the
    // message can give only the status code.
    service.script("POST", "/git/detect", htmlReply(500, "<html>oops</html>"));
    // The first run succeeded and linked the folder, so the link is removed before the second.
    std::filesystem::remove_all(sandbox.work() / ".vesk");
    r = runPiped(probe(sandbox.work()));
    EXPECT_EQ(r.out, "Looking at your project…\n");
    EXPECT_EQ(r.err, "vesk: the API answered HTTP 500\n");
    EXPECT_EQ(r.status, 1);
    // The service is the same for both runs. The single creation is the first run's, so the second
    // added none.
    EXPECT_EQ(service.requests("POST", "/apps").size(), 1u);
}

TEST_F(SetupTest, DatabaseStepFailuresComeBackWithTheProject) {
    // The two steps fail at different depths: when the creation fails there is no database, while
    // a failed link leaves one behind. createdLine says whether its line must be on the screen.
    const struct {
        const char* method;
        const char* path;
        std::string err;
        bool createdLine;
    } cases[] = {
        {"POST", "/databases", "vesk: the database was not created: out of databases", false},
        {"PUT", "/apps/app_1/database", "vesk: the database was not linked: out of databases",
         true},
    };
    // The redis dependency chooses the engine, so the database step is reached without a question.
    sandbox.write("package.json", R"({"dependencies":{"redis":"4"}})");
    for (const auto& c : cases) {
        local::Service fresh;
        local::installRoutes(fresh);
        ASSERT_GT(fresh.start(), 0);
        fresh.edit([&](local::State& state) { state.access["test-access"] = "dev@example.com"; });
        sandbox.signIn(fresh.api());
        fresh.script(c.method, c.path,
                     answer(422, R"({"error":{"code":"quota","message":"out of databases"}})"));
        Launch l = probe(sandbox.work());
        l.env["VESK_API_URL"] = fresh.api();
        auto r = runPiped(l);
        EXPECT_NE(r.out.find("Which one? Redis\n"), std::string::npos) << r.out;
        // Compares two truth values, so one statement demands the line in one case and forbids it
        // in the other.
        EXPECT_EQ(r.out.find("Created the Redis database work-db.\n") != std::string::npos,
                  c.createdLine);
        // The project line is printed even though the step failed, because the project itself
        // exists.
        EXPECT_TRUE(r.out.ends_with("<app_1 work>\n")) << r.out;
        EXPECT_EQ(r.err, c.err +
                             "; work is created and this folder linked to it: run vesk "
                             "deploy to finish its setup\n");
        EXPECT_EQ(r.status, 1);
        // Makes sure the scripted failure was really served; otherwise the case would prove
        // nothing about that step.
        EXPECT_TRUE(fresh.scriptsUsed());
    }
}

}  // namespace
}  // namespace vesk::testing
