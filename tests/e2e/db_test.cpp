#include <gtest/gtest.h>

#include "process.hpp"
#include "replies.hpp"
#include "service_fixture.hpp"

namespace vesk::testing {
namespace {

class DbTest : public ServiceTest {
  protected:
    void SetUp() override {
        ServiceTest::SetUp();
        signIn();
    }
};

TEST_F(DbTest, ListsWithColumnsCountedInCharacters) {
    given.database({"db_1", "orders", "postgres", "16"});
    given.database({"db_2", "café-données", "mysql", "8.0", "starting"});
    given.database({"db_3", "a-very-long-database-name-that-overflows", "mongodb-enterprise",
                    "7.0.12-beta", "ok"});
    for (std::vector<std::string> args :
         {std::vector<std::string>{"db"}, {"db", "list"}, {"db", "ls"}}) {
        auto r = vesk(args);
        EXPECT_EQ(r.out,
                  "orders                       postgres    16       running\n"
                  "café-données                 mysql       8.0      starting\n"
                  "a-very-long-database-name-that-overflows mongodb-enterprise 7.0.12-beta ok\n")
            << args.size();
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
    EXPECT_EQ(service.requests("GET", "/databases")[0].target, "/databases?limit=100");
}

TEST_F(DbTest, EmptyList) {
    auto r = vesk({"db"});
    EXPECT_EQ(r.out, "No databases yet.\n");
    EXPECT_EQ(r.status, 0);
}

TEST_F(DbTest, SqlAndShellSendTheJoinedWordsToTheDatabaseFoundByNameOrId) {
    struct Case {
        local::DatabaseRecord database;
        std::vector<std::string> words;  // a subcommand and its alias
        std::vector<std::string> rest;   // the database, then the words joined
        std::string out, path, body;
    };
    const Case cases[] = {
        {{"db 1", "Orders", "postgres", "16"},
         {"sql", "query"},
         {"ORDERS", "select", "count(*)", "from  t;"},
         "Orders> select count(*) from  t;\n",
         "/databases/db%201/query",
         R"({"query":"select count(*) from  t;"})"},
        {{"db_1", "cache", "redis", "7.2"},
         {"shell", "exec"},
         {"db_1", "redis-cli", "info"},
         "cache> redis-cli info\n",
         "/databases/db_1/exec",
         R"({"command":"redis-cli info"})"},
    };
    for (const Case& c : cases) {
        given.database(c.database);
        for (const std::string& word : c.words) {
            std::vector<std::string> args = {"db", word};
            args.insert(args.end(), c.rest.begin(), c.rest.end());
            auto r = vesk(args);
            EXPECT_EQ(r.out, c.out) << word;
            EXPECT_EQ(r.err, "") << word;
            EXPECT_EQ(r.status, 0) << word;
        }
        auto sent = service.requests("POST", c.path);
        ASSERT_EQ(sent.size(), 2u) << c.path;
        for (const auto& request : sent) EXPECT_EQ(request.body, c.body);
    }
}

TEST_F(DbTest, OutputEndsWithExactlyOneLineFeed) {
    given.database({"db_1", "main", "postgres", "16"});
    const std::pair<std::string, std::string> cases[] = {
        {R"({"output":"a\nb\n"})", "a\nb\n"},
        {R"({"data":{"output":"x"}})", "x\n"},
        {R"({"output":""})", "\n"},
        {R"({})", "\n"},
    };
    for (const auto& [body, out] : cases) {
        service.script("POST", "/databases/db_1/query", answer(200, body));
        auto r = vesk({"db", "sql", "main", "select 1"});
        EXPECT_EQ(r.out, out) << body;
        EXPECT_EQ(r.status, 0);
    }
}

TEST_F(DbTest, TurnedOffShellAndPlainSqlErrors) {
    given.database({"db_1", "main", "postgres", "16"});
    const char* off =
        "vesk: running commands in the database container is turned off on this platform: use vesk "
        "db sql\n";
    for (int status : {404, 405}) {
        service.script("POST", "/databases/db_1/exec", answer(status, R"({"error":"not here"})"));
        auto r = vesk({"db", "shell", "main", "ls"});
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, off) << status;
        EXPECT_EQ(r.status, 1);
    }
    service.script("POST", "/databases/db_1/exec",
                   answer(500, R"({"message":"container crashed"})"));
    EXPECT_EQ(vesk({"db", "shell", "main", "ls"}).err, "vesk: container crashed\n");
    service.script("POST", "/databases/db_1/query", answer(404, R"({"error":"no such table"})"));
    EXPECT_EQ(vesk({"db", "sql", "main", "select"}).err, "vesk: no such table\n");
}

TEST_F(DbTest, UsageErrorSendsNothing) {
    given.database({"db_1", "main", "postgres", "16"});
    for (std::vector<std::string> args :
         {std::vector<std::string>{"db", "sql", "main"}, {"db", "shell"}, {"db", "bogus"}}) {
        auto r = vesk(args);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err,
                  "vesk: usage: vesk db sql <database> \"<query>\"  or  vesk db shell <database> "
                  "\"<command>\"\n");
        EXPECT_EQ(r.status, 1);
    }
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(DbTest, SqlReadsAPipedQuery) {
    given.database({"db_1", "main", "postgres", "16"});
    const std::string script = "SELECT 1;\n-- the second query\r\nSELECT \"a\"\t'b';\n";
    struct Case {
        std::vector<std::string> args;
        std::string input;
        std::string sent;  // the request body, or "" for none
        std::string err;
    };
    const Case cases[] = {
        {{"db", "sql", "main"}, "SELECT 1\n", R"({"query":"SELECT 1"})", ""},
        {{"db", "query", "main", "-"},
         script,
         R"({"query":"SELECT 1;\n-- the second query\r\nSELECT \"a\"\t'b';"})",
         ""},
        {{"db", "sql", "main", "--", "-"}, "SELECT 2", R"({"query":"SELECT 2"})", ""},
        // A "-" among other words is one of them; the input is not read.
        {{"db", "sql", "main", "SELECT", "5", "-", "3"},
         "ignored",
         R"({"query":"SELECT 5 - 3"})",
         ""},
        {{"db", "sql", "main", "-"},
         " \n\n",
         "",
         "vesk: no query on standard input: pipe one in, as in vesk db sql <database> - < "
         "query.sql\n"},
        {{"db", "sql", "main"},
         "\n",
         "",
         "vesk: usage: vesk db sql <database> \"<query>\"  or  vesk db shell <database> "
         "\"<command>\"\n"},
        // A command for the container is never read from the input.
        {{"db", "shell", "main"},
         "ls\n",
         "",
         "vesk: usage: vesk db sql <database> \"<query>\"  or  vesk db shell <database> "
         "\"<command>\"\n"},
        {{"db", "sql", "main", "-"},
         std::string(1024 * 1024 + 1, 'x'),
         "",
         "vesk: the query on standard input is over 1 MiB: send a shorter one\n"},
    };
    for (const Case& c : cases) {
        const std::size_t before = service.requests().size();
        auto r = vesk(c.args, c.input);
        auto sent = service.requests("POST", "/databases/db_1/query");
        if (c.sent.empty()) {
            EXPECT_EQ(service.requests().size(), before) << c.args.back();
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.status, 1);
        } else {
            ASSERT_FALSE(sent.empty()) << c.args.back();
            EXPECT_EQ(sent.back().body, c.sent);
            EXPECT_EQ(r.status, 0);
        }
        EXPECT_EQ(r.err, c.err) << c.args.back();
    }

    // Exactly 1 MiB is still a query.
    auto r = vesk({"db", "sql", "main"}, std::string(1024 * 1024, 'y'));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

TEST_F(DbTest, AConsoleWithNoQueryIsAUsageError) {
    given.database({"db_1", "main", "postgres", "16"});
    TerminalRun run(launch({"db", "sql", "main"}));
    auto r = run.finish();
    EXPECT_EQ(r.err,
              "vesk: usage: vesk db sql <database> \"<query>\"  or  vesk db shell <database> "
              "\"<command>\"\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(service.requests().empty());

    // With "-", the query is typed and ended with Ctrl-D.
    TerminalRun typed(launch({"db", "sql", "main", "-"}));
    typed.type("SELECT 3\n\x04");
    r = typed.finish();
    EXPECT_EQ(r.out, "main> SELECT 3\n");
    EXPECT_EQ(r.status, 0);
}

TEST_F(DbTest, DatabaseIsFoundBeforeTheSubcommandIsJudged) {
    given.database({"db_1", "main", "postgres", "16"});
    auto r = vesk({"db", "dump", "main", "all"});
    EXPECT_EQ(r.err, "vesk: unknown db command \"dump\": list, sql or shell\n");
    EXPECT_EQ(r.status, 1);
    r = vesk({"db", "dump", "nope", "all"});
    EXPECT_EQ(r.err, "vesk: no database \"nope\": run vesk db\n");
    EXPECT_EQ(service.requests("GET", "/databases").size(), 2u);
    EXPECT_EQ(service.requests().size(), 2u);
}

TEST_F(DbTest, FirstMatchWinsWhetherByIdOrName) {
    given.database({"db_1", "shared", "postgres", "16"});
    given.database({"shared", "other", "mysql", "8.0"});
    EXPECT_EQ(vesk({"db", "sql", "shared", "x"}).out, "shared> x\n");
    EXPECT_EQ(service.requests("POST", "/databases/db_1/query").size(), 1u);
}

TEST(DbSignedOut, NeedsASession) {
    Sandbox sandbox;
    local::Service service;
    local::installRoutes(service);
    ASSERT_GT(service.start(), 0);
    Launch l = sandbox.launch({"db", "sql", "main", "x"}, service.api());
    auto r = runPiped(l);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with("vesk: ")) << r.err;
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(service.requests().empty());
}

}  // namespace
}  // namespace vesk::testing
