/*
 * Drives the new-project setup through a simulated terminal and checks the screen, the exit status
 * and the requests that reach the local service. A test first prepares the folder and the
 * service's answers, then starts the run, since the setup begins asking at once. respond keeps the
 * two sides in step: it waits for a prompt before typing, so the calls must stand in the order in
 * which the setup asks. After finish() the test compares the collected output and then reads what
 * the service recorded.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "setup_fixture.hpp"

namespace vesk::testing {
namespace {

// Ends before the default and the colon, because both vary: the tests add " [work]: " when the
// folder name yields a default and only ": " when it does not.
const std::string kNamePrompt = "Project name (its address: <name>.apps…)";

// Types `answer` once `prompt` is on the screen, as a person would.
void respond(TerminalRun& run, const std::string& prompt, const std::string& text) {
    // A fatal assertion leaves only this helper. When the prompt never comes nothing is typed, but
    // the calling test carries on with its next step, so the first "never asked" message is the
    // one to look at.
    ASSERT_TRUE(run.waitForOutput(prompt)) << "never asked: " << prompt;
    run.type(text);
}

// Walks the longest path: a refused name, variables from a file, one typed setting, two generated
// secrets and a new database. The checks after the run follow the same order.
TEST_F(SetupTest, ConsoleAnswersEveryQuestionAfterARefusedName) {
    // Capitals, a space and an underscore make the default name a derived one: "My Shop_2024" is
    // offered as my-shop-2024.
    auto folder = sandbox.work() / "My Shop_2024";
    sandbox.write(
        folder / "package.json",
        R"({"name":"shop","main":"server.js","dependencies":{"next":"14.2.3","pg":"8.11.0"}})");
    // The four keys take three routes: API_KEY is found in .env, PUBLIC_URL has to be asked for,
    // and the two secrets are generated. That is why only one of them gets a prompt.
    sandbox.write(folder / ".env.example", "API_KEY=\nPUBLIC_URL=\nSESSION_SECRET=\nJWT_SECRET=\n");
    // The lower-case key and the trailing comment are deliberate: the saved variables must read
    // API_KEY and DEBUG with the bare value 1.
    sandbox.write(folder / ".env", "api_key=from-file\nDEBUG=1 # local only\n");
    // Occupies the name offered by default, so that accepting it with Enter makes the first
    // creation fail.
    given.project({.id = "app_taken", .name = "my-shop-2024"});

    TerminalRun run(probe(folder));
    respond(run, "Is that right? (Y/n): ", "\n");
    respond(run, "[my-shop-2024]: ", "\n");
    // The refusal line is part of the awaited text because the name prompt alone has been on the
    // screen before and could not tell the second question from the first.
    respond(
        run,
        "  the name my-shop-2024 is taken: pick another one\n" + kNamePrompt + " [my-shop-2024]: ",
        "Shop Two\n");
    respond(run, "Add its variables to the project? (y/N): ", "y\n");
    respond(run, "PUBLIC_URL (named in .env.example; Enter to skip): ", "https://shop.example\n");
    // Enter means "Yes, a new one" here: the pg dependency moves the default to 1, while a project
    // with no detected database gets 3.
    respond(run, "Does it need a database? [1]: ", "\n");
    respond(run, "Which one? [1]: ", "\n");
    auto r = run.finish();

    // The typed answers are missing from this text, which is why one prompt runs straight into the
    // next. What the terminal echoes is collected apart, in run.echoed().
    EXPECT_EQ(
        r.out,
        "Looking at your project…\n"
        "Detected: Next.js (next 14.2.3)\n"
        "Is that right? (Y/n): " +
            kNamePrompt + " [my-shop-2024]:   the name my-shop-2024 is taken: pick another one\n" +
            kNamePrompt +
            " [my-shop-2024]: Created shop-two: https://shop-two.apps.orvandi.local\n"
            "\n"
            "This folder has a .env file with 2 variable(s). It is not uploaded with your code.\n"
            "Add its variables to the project? (y/N): "
            "PUBLIC_URL (named in .env.example; Enter to skip): Saved 3 variable(s).\n"
            "\n"
            "Your code uses postgresql (pg in package.json).\n"
            "  1. Yes, a new one\n"
            "  2. Yes, one I already have\n"
            "  3. No\n"
            "Does it need a database? [1]:   1. PostgreSQL\n"
            "  2. MySQL\n"
            "  3. MongoDB\n"
            "  4. Redis\n"
            "Which one? [1]: Created the PostgreSQL database shop-two-db.\n"
            "Linked: its connection settings are added to the app.\n"
            "<app_1 shop-two>\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    // The needed setting is a secret: typed without echo. The name is echoed as usual.
    EXPECT_EQ(run.echoed().find("shop.example"), std::string::npos);
    EXPECT_NE(run.echoed().find("Shop Two"), std::string::npos);

    auto detect = bodies("POST", "/git/detect");
    ASSERT_EQ(detect.size(), 1u);
    // Compares a JSON array, so the order counts as well as the content. The .env file is absent
    // even from the list of paths.
    EXPECT_EQ(detect[0]["paths"], nlohmann::json({".env.example", "package.json"}));
    EXPECT_TRUE(detect[0]["files"].contains(".env.example"));
    // The example file's text goes to the analysis, but the real .env with its values stays on the
    // machine.
    EXPECT_FALSE(detect[0]["files"].contains(".env"));

    auto created = bodies("POST", "/apps");
    // One request for the refused name and one for the accepted one. The loop below holds both to
    // the same content, so a retry may change the name and the secrets but nothing else.
    ASSERT_EQ(created.size(), 2u);
    EXPECT_EQ(created[0]["name"], "my-shop-2024");
    EXPECT_EQ(created[1]["name"], "shop-two");
    for (const auto& body : created) {
        EXPECT_EQ(body["subdomain"], body["name"]);
        EXPECT_EQ(body["kind"], "node");
        EXPECT_EQ(body["stack"], "nextjs");
        // The doubled braces make an object with one member, {"index":"server.js"}. A single pair
        // would give an array of two strings.
        EXPECT_EQ(body["build"], nlohmann::json({{"index", "server.js"}}));
        // Only the generated secrets travel with the creation. The file's variables and the typed
        // setting follow in the PATCH, once the project exists.
        ASSERT_EQ(body["env"].size(), 2u);
        EXPECT_TRUE(isSecret(body["env"]["SESSION_SECRET"])) << body;
        EXPECT_TRUE(isSecret(body["env"]["JWT_SECRET"])) << body;
    }
    // Every attempt makes its values anew.
    for (const char* key : {"SESSION_SECRET", "JWT_SECRET"}) {
        EXPECT_NE(created[0]["env"][key], created[1]["env"][key]);
    }
    // The two keys of one attempt must not share a value either.
    EXPECT_NE(created[1]["env"]["SESSION_SECRET"], created[1]["env"]["JWT_SECRET"]);

    auto patch = service.requests("PATCH", "/apps/app_1/env");
    // The file's two variables and the typed one are saved in a single request, which matches
    // "Saved 3 variable(s)" on the screen. The body is compared as text, so key order and spacing
    // matter.
    ASSERT_EQ(patch.size(), 1u);
    EXPECT_EQ(patch[0].body,
              R"({"set":{"API_KEY":"from-file","DEBUG":"1","PUBLIC_URL":"https://shop.example"}})");
    auto db = service.requests("POST", "/databases");
    ASSERT_EQ(db.size(), 1u);
    EXPECT_EQ(db[0].body, R"({"name":"shop-two-db","type":"postgres"})");
    auto link = service.requests("PUT", "/apps/app_1/database");
    ASSERT_EQ(link.size(), 1u);
    // The number continues after app_1, so the first database is db_2. The refused creation used
    // up no number.
    EXPECT_EQ(link[0].body, R"({"database_id":"db_2"})");
    EXPECT_EQ(sandbox.read(folder / ".vesk" / "project.json"),
              "{\n  \"id\": \"app_1\",\n  \"name\": \"shop-two\"\n}");
    // The lambda returns the variables by value, so the checks below work on a copy taken inside
    // the callback.
    const auto env = service.edit([](local::State& state) { return state.app("app_1")->env; });
    EXPECT_EQ(env.at("PUBLIC_URL"), "https://shop.example");
    // The stored secret must be the one from the second request: the values made for the refused
    // attempt are gone.
    EXPECT_EQ(env.at("SESSION_SECRET"), created[1]["env"]["SESSION_SECRET"]);
    // Nobody typed this variable and no file holds it: it arrives with the database link.
    EXPECT_TRUE(env.contains("DATABASE_URL"));
}

TEST_F(SetupTest, ConsoleDeclinesTheDetectionAndPicksAKind) {
    // The analysis is filled with a stack, a root folder, an entry, a database and a setting to
    // generate, so that the test can show that declining it discards all of them.
    service.script("POST", "/git/detect",
                   answer(200, R"({"kind":"docker","stack":{"name":"Docker","detail":"Dockerfile"},
                   "root_dir":"api","entry":"main","database":{"engine":"postgresql","evidence":"pg"},
                   "settings":{"generate":[{"key":"S"}]},"run":{"idle":true}})"));
    TerminalRun run(probe(sandbox.work()));
    respond(run, "Is that right? (Y/n): ", "n\n");
    // Entry 9 of the menu is Go, which becomes "kind":"go" in the creation request.
    respond(run, "What is it? [1]: ", "9\n");
    respond(run, "[work]: ", "\n");
    // The default is 3, "No", although the analysis named a database: its evidence was dropped
    // with the rest.
    respond(run, "Does it need a database? [3]: ", "\n");
    auto r = run.finish();

    EXPECT_EQ(r.out,
              "Looking at your project…\n"
              "Detected: Docker (Dockerfile)\n"
              "Is that right? (Y/n):   1. Static site (HTML, CSS, JavaScript)\n"
              "  2. Node.js (Express, Next.js, …)\n"
              "  3. React (Vite, Create React App)\n"
              "  4. Vue\n"
              "  5. NestJS\n"
              "  6. Laravel\n"
              "  7. PHP\n"
              "  8. Python (Flask, Django, FastAPI, Streamlit…)\n"
              "  9. Go\n"
              "  10. Ruby\n"
              "  11. A Dockerfile I wrote\n"
              "What is it? [1]: " +
                  kNamePrompt +
                  " [work]: Created work: https://work.apps.orvandi.local\n"
                  "\n"
                  "  1. Yes, a new one\n"
                  "  2. Yes, one I already have\n"
                  "  3. No\n"
                  "Does it need a database? [3]: <app_1 work>\n");
    EXPECT_EQ(r.status, 0);
    auto created = service.requests("POST", "/apps");
    ASSERT_EQ(created.size(), 1u);
    // The whole body is compared, so a leftover stack, build or env member would fail here.
    EXPECT_EQ(created[0].body, R"({"name":"work","subdomain":"work","kind":"go"})");
    EXPECT_TRUE(service.requests("POST", "/databases").empty());
}

TEST_F(SetupTest, ConsoleRepeatsTheHintUntilANameIsUsable) {
    // Nothing in this folder name can be turned into a project name, so the prompt comes without a
    // default in brackets.
    auto folder = sandbox.work() / "日本語";
    sandbox.write(folder / "index.html", "<p>こんにちは</p>");
    TerminalRun run(probe(folder));
    respond(run, "Is that right? (Y/n): ", "\n");
    respond(run, kNamePrompt + ": ", "\n");
    // Three dashes use only permitted characters and are still refused, so the hint's list of
    // characters is not the whole rule.
    respond(run, "  1-63 letters a-z, digits and dashes.\n" + kNamePrompt + ": ", "---\n");
    // Spans the end of the first hint, the second prompt, the second hint and the third prompt.
    // Anything shorter would already match after the first refusal.
    respond(run,
            "dashes.\n" + kNamePrompt + ": " + "  1-63 letters a-z, digits and dashes.\n" +
                kNamePrompt + ": ",
            "Nihongo\n");
    respond(run, "Does it need a database? [3]: ", "\n");
    auto r = run.finish();
    EXPECT_NE(r.out.find("Created nihongo: https://nihongo.apps.orvandi.local\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.status, 0);
    // The two unusable names were turned down before any request, so the service sees only
    // nihongo.
    EXPECT_EQ(service.requests("POST", "/apps").size(), 1u);
}

TEST_F(SetupTest, ConsoleEnvironmentFileDeclinedStillAsksNeededSettings) {
    service.script("POST", "/git/detect",
                   answer(200, R"({"kind":"node","settings":{"needed":[{"key":"A","hint":"first"},
                   {"key":"B","hint":"second"}]}})"));
    // Holds values for both needed keys, so the test can tell a declined file from one that is
    // used anyway.
    sandbox.write(".env", "A=1\nB=2\nC=3\n");
    TerminalRun run(probe(sandbox.work()));
    respond(run, "Is that right? (Y/n): ", "\n");
    respond(run, "[work]: ", "\n");
    // Enter takes the capital letter in (y/N), so the file is declined.
    respond(run, "Add its variables to the project? (y/N): ", "\n");
    respond(run, "A (first; Enter to skip): ", "\n");
    respond(run, "B (second; Enter to skip): ", "bee\n");
    respond(run, "Does it need a database? [3]: ", "\n");
    auto r = run.finish();
    EXPECT_NE(r.out.find("B (second; Enter to skip): Saved 1 variable(s).\n"), std::string::npos)
        << r.out;
    EXPECT_EQ(r.status, 0);
    auto patch = service.requests("PATCH", "/apps/app_1/env");
    ASSERT_EQ(patch.size(), 1u);
    // B has the typed value and not the file's 2. A was skipped and C was never asked for, so
    // neither is sent.
    EXPECT_EQ(patch[0].body, R"({"set":{"B":"bee"}})");
}

TEST_F(SetupTest, ConsoleFailedSaveEndsWithTheProjectAndTheError) {
    sandbox.write("index.html", "<p>hi</p>");
    sandbox.write(".env", "A=1\n");
    // Fails the save after the project has been created, so the setup has to stop with a
    // half-finished project.
    service.script("PATCH", "/apps/app_1/env",
                   answer(500, R"({"error":{"code":"down","message":"store is down"}})"));
    TerminalRun run(probe(sandbox.work()));
    respond(run, "Is that right? (Y/n): ", "\n");
    respond(run, "[work]: ", "\n");
    respond(run, "Add its variables to the project? (y/N): ", "yes\n");
    auto r = run.finish();
    // The project line follows the prompt directly: no "Saved" line is printed and no database
    // question comes after the failure.
    EXPECT_TRUE(r.out.ends_with("Add its variables to the project? (y/N): <app_1 work>\n"))
        << r.out;
    EXPECT_EQ(r.err,
              "vesk: the variables were not saved: store is down (set them with vesk env set); "
              "work is created and this folder linked to it: run vesk deploy to finish its "
              "setup\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(service.requests("GET", "/databases").empty());
    EXPECT_TRUE(service.requests("POST", "/databases").empty());
    // The link must survive the failure, because the error message tells the user to continue with
    // vesk deploy in this folder.
    EXPECT_TRUE(std::filesystem::exists(sandbox.work() / ".vesk" / "project.json"));
}

TEST_F(SetupTest, ConsoleLinksADatabaseTheUserHas) {
    sandbox.write("index.html", "<p>hi</p>");
    // The two databases differ in engine and version, so the menu lines and the chosen id show
    // which one was taken: answer 2 must send db_b.
    given.database({"db_a", "orders", "postgres", "16"});
    given.database({"db_b", "cache", "redis", "7.2"});
    TerminalRun run(probe(sandbox.work()));
    respond(run, "Is that right? (Y/n): ", "\n");
    respond(run, "[work]: ", "\n");
    respond(run, "Does it need a database? [3]: ", "2\n");
    respond(run, "Which one? [1]: ", "2\n");
    auto r = run.finish();
    EXPECT_TRUE(
        r.out.ends_with("Does it need a database? [3]:   1. orders (postgres 16)\n"
                        "  2. cache (redis 7.2)\n"
                        "Which one? [1]: Linked: its connection settings are added to the app.\n"
                        "<app_1 work>\n"))
        << r.out;
    EXPECT_EQ(r.status, 0);
    auto link = service.requests("PUT", "/apps/app_1/database");
    ASSERT_EQ(link.size(), 1u);
    EXPECT_EQ(link[0].body, R"({"database_id":"db_b"})");
    // The list is fetched with an explicit page size of 100.
    EXPECT_EQ(service.requests("GET", "/databases")[0].target, "/databases?limit=100");
}

TEST_F(SetupTest, ConsoleExistingDatabaseWhenThereIsNone) {
    sandbox.write("index.html", "<p>hi</p>");
    TerminalRun run(probe(sandbox.work()));
    respond(run, "Is that right? (Y/n): ", "\n");
    respond(run, "[work]: ", "\n");
    respond(run, "Does it need a database? [3]: ", "2\n");
    auto r = run.finish();
    // With nothing to choose from, the second question is skipped. The project stays without a
    // database and the setup still counts as a success, with status 0.
    EXPECT_TRUE(
        r.out.ends_with("Does it need a database? [3]: You have no database yet: run vesk deploy "
                        "--new to start over, or add one in the dashboard.\n<app_1 work>\n"))
        << r.out;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(service.requests("PUT", "/apps/app_1/database").empty());
}

}  // namespace
}  // namespace vesk::testing
