/*
 * Runs the command line with good and bad words and compares its output, errors and exit status
 * exactly. Most tests share a fixture in which the commands have something to act on, then check
 * that the service was asked nothing and that the session and link files are unchanged. The help
 * tests take the expected text from the program's own command table, while a few pages are also
 * spelled out in full or in part. The last test is the opposite case: its commands do run, and
 * their requests show which words passed as values.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/unicode.hpp"
#include "main/command_help.hpp"
#include "main/command_table.hpp"
#include "projects_fixture.hpp"

namespace vesk::testing {
namespace {

// A signed-in folder linked to "web", with a file a deploy would upload: every command here
// would act if it ran. The version check is on, so a run that asks the service anything shows.
class CommandLine : public ProjectsTest {
  protected:
    void SetUp() override {
        ProjectsTest::SetUp();
        given
            .project({.id = "a1",
                      .name = "web",
                      .subdomain = "web.apps.orvandi.local",
                      .runtimeState = "running"})
            .linkedTo(sandbox.work());
        sandbox.write("index.html", "<h1>hi</h1>");
        // Gives the db commands a database called main to find; its id shows up in the path of the
        // query request.
        given.database({"db_1", "main", "postgres", "16"});
    }

    // The default input says yes to a question, so a command that wrongly got as far as asking
    // would go ahead and be noticed, not stop for want of an answer.
    Outcome run(std::vector<std::string> args, std::string input = "y\n") const {
        Launch l = launch(std::move(args));
        l.env.erase("VESK_NO_UPDATE_CHECK");
        l.input = std::move(input);
        return runPiped(l);
    }

    // The files a command that ran could have changed.
    std::string files() const {
        return sandbox.read(sandbox.session()) + "|" +
               sandbox.read(sandbox.work() / ".vesk" / "project.json");
    }
};

// The word must be a known command or another name for one, since the result of the lookup is
// dereferenced unchecked. Another name leads to the same page: create gives the help of init.
std::string helpOf(const std::string& word) {
    return entry::commandHelp(*entry::findCommand(word));
}

TEST_F(CommandLine, HelpAmongACommandsWordsPrintsItsHelpAndRunsNothing) {
    // Help wins wherever it stands: where --project expects its value, among the words of a query,
    // and after an option that does not exist, as in deploy --bogus --help.
    const std::vector<std::vector<std::string>> lines = {
        {"deploy", "--help"},
        {"deploy", "-y", "-h"},
        {"logout", "--help"},
        {"unlink", "-h"},
        {"login", "--api", "x", "--help"},
        {"update", "--help"},
        {"init", "--help"},
        {"create", "--new", "-h"},
        {"link", "web", "--help"},
        {"status", "--project", "-h"},
        {"logs", "-f", "--help"},
        {"env", "set", "A=1", "-h"},
        {"env", "unset", "A", "--help"},
        {"db", "sql", "main", "drop", "-h"},
        {"projects", "--help"},
        {"ls", "-h"},
        {"whoami", "--help"},
        {"version", "--help"},
        {"completion", "-h"},
        {"deploy", "--bogus", "--help"},
    };
    // Taken before the first run, because logout, unlink or link would change these files if one
    // of them acted.
    const std::string before = files();
    for (const auto& line : lines) {
        auto r = run(line);
        EXPECT_EQ(r.out, helpOf(line[0])) << line[0] << " " << line[1];
        EXPECT_EQ(r.err, "") << line[0];
        EXPECT_EQ(r.status, 0) << line[0];
    }
    // One check after the loop is enough, since the runs share the fixture's service and a request
    // from any of them would still be listed.
    EXPECT_EQ(targets(), std::vector<std::string>{});
    EXPECT_EQ(files(), before);
}

TEST_F(CommandLine, HelpWithACommandPrintsThatCommandsHelp) {
    for (const char* word : {"deploy", "ls", "env", "db", "completion", "version"}) {
        auto r = run({"help", word});
        EXPECT_EQ(r.out, helpOf(word)) << word;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
    // The first element names its type so that the list's element type can be deduced; the bare
    // {"-h"} then converts to it.
    for (std::vector<std::string> line : {std::vector<std::string>{"help", "help"}, {"-h"}}) {
        auto r = run(line);
        EXPECT_NE(r.out.find("Usage: vesk <command> [arguments]\n"), std::string::npos);
        EXPECT_EQ(r.status, 0);
    }
    // The other spellings of help take a command too.
    EXPECT_EQ(run({"-h", "deploy"}).out, helpOf("deploy"));
    EXPECT_EQ(run({"--help", "create"}).out, helpOf("init"));
    EXPECT_EQ(targets(), std::vector<std::string>{});
}

TEST_F(CommandLine, HelpWithAWordThatIsNoCommandFailsAndSuggestsTheNearest) {
    struct Case {
        std::vector<std::string> line;
        std::string err;
    };
    // The suggestion covers swapped letters and a difference in case, while nope is close to no
    // command and gets the general hint. The escape character comes back as the four visible
    // characters \x1b, so the terminal does not act on it.
    const Case cases[] = {
        {{"help", "deplyo"}, "vesk: unknown command \"deplyo\": did you mean vesk help deploy?\n"},
        {{"help", "Status"}, "vesk: unknown command \"Status\": did you mean vesk help status?\n"},
        {{"--help", "lgos"}, "vesk: unknown command \"lgos\": did you mean vesk help logs?\n"},
        {{"help", "nope"}, "vesk: unknown command \"nope\": run vesk help\n"},
        {{"help", "\x1b[2J"}, "vesk: unknown command \"\\x1b[2J\": run vesk help\n"},
        {{"help", "deploy", "now"},
         "vesk: unexpected argument \"now\" for vesk help: run vesk help --help\n"},
    };
    for (const auto& c : cases) {
        auto r = run(c.line);
        EXPECT_EQ(r.out, "") << c.line[1];
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, 1) << c.line[1];
    }
    // No notices after help, whatever follows it.
    EXPECT_EQ(targets(), std::vector<std::string>{});

    // A mistyped command keeps its plain error.
    auto r = run({"deplyo"});
    EXPECT_EQ(r.err, "vesk: unknown command \"deplyo\": run vesk help\n");
    EXPECT_EQ(r.status, 1);
}

// Spells out one short page whole, so that a change in layout or wording shows here. The tests
// that compare with helpOf would not notice it, as both sides would change together.
TEST_F(CommandLine, CommandHelpReads) {
    auto r = run({"link", "--help"});
    EXPECT_EQ(r.out,
              "Usage: vesk link [project]\n"
              "\n"
              "Links this folder to one of your projects, named by its name or id. Without\n"
              "one, lists your projects and asks which.\n"
              "\n"
              "Options\n"
              "  -h, --help              show this help\n"
              "  After --, no word is taken as an option, so a value may begin with \"-\".\n"
              "\n"
              "Examples\n"
              "  vesk link\n"
              "  vesk link shop\n"
              "\n"
              "Shell completion: vesk completion bash|zsh|fish\n");

    // A page reached by its other name still puts the main name first and lists the other below
    // it.
    r = run({"help", "ls"});
    EXPECT_TRUE(r.out.starts_with("Usage: vesk projects [options]\n       vesk ls (the same)\n\n"))
        << r.out;
    r = run({"db", "-h"});
    EXPECT_NE(r.out.find("\nSubcommands\n"
                         "  list, ls                list your databases (the default)\n"
                         "  sql, query              run a query and print the result\n"
                         "  shell, exec             run a command in the database container\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(
        r.out.find("  After --, no word is taken as an option, so a value may begin with \"-\".\n"),
        std::string::npos);
}

// Every command's help fits a terminal of 80 columns, and what describes a subcommand or an
// option starts in one column, its further lines too.
TEST(CommandHelp, EveryPageFitsEightyColumnsWithItsColumnsInLine) {
    // Counted from 0: two spaces, the entry, and padding up to 26. An entry of up to 22 characters
    // can thus share its line with its description and still leave two spaces between them.
    constexpr std::size_t kColumn = 26;
    Sandbox sandbox;
    for (const entry::Command& command : entry::commandTable()) {
        for (const std::vector<std::string>& line :
             {std::vector<std::string>{"help", std::string(command.word())},
              {std::string(command.word()), "--help"}}) {
            // Asked of help itself, both give the list of commands, whose text is fixed.
            Outcome r{helpOf("help"), "", 0};
            // For help itself nothing is launched, and the text set above is checked for its
            // layout only.
            if (command.word() != "help") r = runPiped(sandbox.launch(line));
            ASSERT_EQ(r.status, 0) << line[0] << " " << line[1];
            // Fatal, unlike the checks below, because measuring a wrong page line by line would
            // only add noise.
            ASSERT_EQ(r.out, helpOf(std::string(command.word())));
            bool inTable = false;
            std::size_t at = 0;
            // Walks the page line by line. It relies on the text ending with a newline, so that
            // the last find succeeds and at lands on size(), which ends the loop.
            while (at < r.out.size()) {
                const std::size_t end = r.out.find('\n', at);
                const std::string text = r.out.substr(at, end - at);
                at = end + 1;
                // Counts code points, not bytes, so a character of several bytes in UTF-8 counts
                // once.
                EXPECT_LE(codePointCount(text), 80u) << command.word() << ": " << text;
                if (text == "Subcommands" || text == "Options") {
                    inTable = true;
                    continue;
                }
                // A blank line closes the table, so the examples and the usage text are held to
                // the width but not to the column.
                if (text.empty()) inTable = false;
                // The note about the double dash stands under Options but is a sentence, not an
                // entry, and starts at the indent.
                if (!inTable || text.starts_with("  After --")) continue;
                // Either an entry alone on its line, or text from the column on.
                if (text.size() <= kColumn) continue;
                // Characters 24 and 25 must be blank and 26 must not. That holds for an entry with
                // its description and for a further line, which is blank up to the column. A
                // description one place too far right passes the first check and fails the second.
                EXPECT_EQ(text.substr(kColumn - 2, 2), "  ") << command.word() << ": " << text;
                EXPECT_NE(text[kColumn], ' ') << command.word() << ": " << text;
            }
        }
    }
}

// Pins real wrapped text, where the test above only checks positions: the second line of --yes
// starts below the first word of its description, and the usage of db continues below its first
// argument.
TEST(CommandHelp, LongDescriptionsHangUnderTheirColumn) {
    Sandbox sandbox;
    auto r = runPiped(sandbox.launch({"help", "deploy"}));
    EXPECT_NE(r.out.find("\nOptions\n"
                         "  -y, --yes               do not ask before uploading; without a "
                         "terminal, also\n"
                         "                          set a new project up with the default "
                         "answers\n"),
              std::string::npos)
        << r.out;
    r = runPiped(sandbox.launch({"db", "--help"}));
    EXPECT_TRUE(
        r.out.starts_with("Usage: vesk db [list | sql <database> \"<query>\" | shell "
                          "<database> \"<command>\"]\n"
                          "               [options]\n"))
        << r.out;
}

TEST_F(CommandLine, UnknownOptionsAreRefusedBeforeAnythingHappens) {
    struct Case {
        std::vector<std::string> line;
        std::string word;
        std::string meant;  // the option suggested, if any
    };
    // A switch given a value counts as unknown, with the whole word quoted and the bare switch
    // suggested: --yes=true leads to --yes. In the db line, -1 is read as an option because no
    // double dash comes before it.
    const Case cases[] = {
        {{"logs", "--folow"}, "--folow", "--follow"},
        {{"deploy", "--dryrun"}, "--dryrun", "--dry-run"},
        {{"deploy", "--yes=true"}, "--yes=true", "--yes"},
        {{"unlink", "--force"}, "--force", ""},
        {{"logout", "--everywhere"}, "--everywhere", ""},
        {{"env", "set", "A=1", "-x"}, "-x", ""},
        {{"db", "sql", "main", "SELECT", "-1"}, "-1", ""},
        {{"ls", "--all"}, "--all", ""},
        {{"status", "--projet", "web"}, "--projet", "--project"},
        {{"update", "--chek"}, "--chek", "--check"},
    };
    const std::string before = files();
    for (const auto& c : cases) {
        auto r = run(c.line);
        EXPECT_EQ(r.out, "") << c.word;
        // Where nothing is close, the hint points to the command's help: unlink --force gives "run
        // vesk unlink --help". The command is named as typed, so ls stays ls, and by its first
        // word alone, so env set is reported as env.
        const std::string hint =
            c.meant.empty() ? "run vesk " + c.line[0] + " --help" : "did you mean " + c.meant + "?";
        EXPECT_EQ(r.err, "vesk: unknown option \"" + c.word + "\" for vesk " + c.line[0] + ": " +
                             hint + "\n");
        EXPECT_EQ(r.status, 1) << c.word;
    }
    EXPECT_EQ(targets(), std::vector<std::string>{});
    EXPECT_EQ(files(), before);
}

TEST_F(CommandLine, WordsACommandDoesNotTakeAreRefusedBeforeAnythingHappens) {
    struct Case {
        std::vector<std::string> line;
        std::string err;
    };
    // The hint depends on what the extra word could have meant. Commands that take --project or
    // --api suggest it with the word filled in, as in --project other. A word right after a switch
    // is told that the switch takes no value. The rest point to help, and for a subcommand that is
    // the page of its parent: db list names vesk db --help.
    const Case cases[] = {
        {{"status", "other"},
         "unexpected argument \"other\" for vesk status: did you mean --project other?"},
        {{"logs", "--build", "d9"},
         "unexpected argument \"d9\" for vesk logs: --build takes no value (run vesk logs --help)"},
        {{"whoami", "me"}, "unexpected argument \"me\" for vesk whoami: run vesk whoami --help"},
        {{"logout", "now"}, "unexpected argument \"now\" for vesk logout: run vesk logout --help"},
        {{"unlink", "web"}, "unexpected argument \"web\" for vesk unlink: run vesk unlink --help"},
        {{"ls", "web"}, "unexpected argument \"web\" for vesk ls: run vesk ls --help"},
        {{"link", "web", "other"},
         "unexpected argument \"other\" for vesk link: run vesk link --help"},
        {{"env", "ls", "web"},
         "unexpected argument \"web\" for vesk env ls: did you mean --project web?"},
        {{"db", "list", "main"},
         "unexpected argument \"main\" for vesk db list: run vesk db --help"},
        {{"update", "--check", "now"},
         "unexpected argument \"now\" for vesk update: --check takes no value (run vesk update "
         "--help)"},
        {{"version", "2"}, "unexpected argument \"2\" for vesk version: run vesk version --help"},
        {{"completion", "bash", "zsh"},
         "unexpected argument \"zsh\" for vesk completion bash: run vesk completion --help"},
        {{"login", "http://127.0.0.1:1"},
         "unexpected argument \"http://127.0.0.1:1\" for vesk login: did you mean --api "
         "http://127.0.0.1:1?"},
    };
    const std::string before = files();
    for (const auto& c : cases) {
        auto r = run(c.line);
        EXPECT_EQ(r.out, "") << c.line[0];
        EXPECT_EQ(r.err, "vesk: " + c.err + "\n");
        EXPECT_EQ(r.status, 1) << c.line[0];
    }
    EXPECT_EQ(targets(), std::vector<std::string>{});
    EXPECT_EQ(files(), before);
}

// For every command: an option mistyped or given a value it does not take, a word beyond what
// the command takes (a repeated option's, one after "--"), each refused in the same words
// before anything runs.
TEST_F(CommandLine, EveryCommandRefusesWhatItDoesNotTake) {
    struct Case {
        std::vector<std::string> line;
        std::string err;
    };
    // Words are judged from left to right, and the first one that does not fit is reported: deploy
    // takes a, so b is named before --why is looked at. An option's value is accepted once, so in
    // --project a --project b the b is one word too many, while a repeated switch such as --yes
    // --yes passes. After a double dash a word that looks like an option is reported as an
    // argument, and the hint about the switch before it is dropped. In db -- ls -x, ls still
    // counts as the subcommand.
    const Case cases[] = {
        {{"login", "--ap", "https://x"},
         R"(unknown option "--ap" for vesk login: did you mean --api?)"},
        {{"login", "--api", "https://a", "--api", "https://b"},
         R"(unexpected argument "https://b" for vesk login: run vesk login --help)"},
        {{"login", "--", "--api=https://x"},
         R"(unexpected argument "--api=https://x" for vesk login: run vesk login --help)"},
        {{"logout", "--", "--help"},
         R"(unexpected argument "--help" for vesk logout: run vesk logout --help)"},
        {{"logout", "--json"},
         R"(unknown option "--json" for vesk logout: run vesk logout --help)"},
        {{"whoami", "--json=1"},
         R"(unknown option "--json=1" for vesk whoami: did you mean --json?)"},
        {{"whoami", "--json", "--", "x"},
         R"(unexpected argument "x" for vesk whoami: run vesk whoami --help)"},
        {{"projects", "--jsn"},
         R"(unknown option "--jsn" for vesk projects: did you mean --json?)"},
        {{"ls", "--", "--json"}, R"(unexpected argument "--json" for vesk ls: run vesk ls --help)"},
        {{"init", "--new=yes"}, R"(unknown option "--new=yes" for vesk init: did you mean --new?)"},
        {{"create", "--new", "a", "b"},
         R"(unexpected argument "b" for vesk create: run vesk create --help)"},
        {{"link", "--", "-web", "other"},
         R"(unexpected argument "other" for vesk link: run vesk link --help)"},
        {{"link", "--project", "web"},
         R"(unknown option "--project" for vesk link: run vesk link --help)"},
        {{"unlink", "--new"}, R"(unknown option "--new" for vesk unlink: run vesk unlink --help)"},
        {{"status", "--projct", "web"},
         R"(unknown option "--projct" for vesk status: did you mean --project?)"},
        {{"status", "--project", "a", "--project", "b"},
         R"(unexpected argument "b" for vesk status: run vesk status --help)"},
        {{"status", "--project=a", "b"},
         R"(unexpected argument "b" for vesk status: run vesk status --help)"},
        {{"status", "--json", "--", "--project"},
         R"(unexpected argument "--project" for vesk status: run vesk status --help)"},
        {{"deploy", "--dryrun"},
         R"(unknown option "--dryrun" for vesk deploy: did you mean --dry-run?)"},
        {{"deploy", "--dry-run=x"},
         R"(unknown option "--dry-run=x" for vesk deploy: did you mean --dry-run?)"},
        {{"deploy", "--yes", "--yes", "a", "b"},
         R"(unexpected argument "b" for vesk deploy: run vesk deploy --help)"},
        {{"deploy", "--", "a", "--json"},
         R"(unexpected argument "--json" for vesk deploy: run vesk deploy --help)"},
        {{"deploy", "--dry-run", "a", "b", "--why"},
         R"(unexpected argument "b" for vesk deploy: run vesk deploy --help)"},
        {{"deploy", "--project=web"},
         R"(unknown option "--project=web" for vesk deploy: run vesk deploy --help)"},
        {{"logs", "--folow"}, R"(unknown option "--folow" for vesk logs: did you mean --follow?)"},
        {{"logs", "-f", "--build", "--json", "--project", "a", "b"},
         R"(unexpected argument "b" for vesk logs: run vesk logs --help)"},
        {{"logs", "--build", "d9"},
         R"(unexpected argument "d9" for vesk logs: --build takes no value (run vesk logs --help))"},
        {{"logs", "--project", "a", "--project", "b"},
         R"(unexpected argument "b" for vesk logs: run vesk logs --help)"},
        {{"logs", "--", "--follow"},
         R"(unexpected argument "--follow" for vesk logs: run vesk logs --help)"},
        {{"env", "--jsno"}, R"(unknown option "--jsno" for vesk env: did you mean --json?)"},
        {{"env", "ls", "--", "--json"},
         R"(unexpected argument "--json" for vesk env ls: run vesk env --help)"},
        {{"env", "list", "--json", "x"},
         R"(unexpected argument "x" for vesk env list: --json takes no value (run vesk env )"
         "--help)"},
        {{"db", "--jsn"}, R"(unknown option "--jsn" for vesk db: did you mean --json?)"},
        {{"db", "list", "--json", "x"},
         R"(unexpected argument "x" for vesk db list: --json takes no value (run vesk db --help))"},
        {{"db", "--", "ls", "-x"},
         R"(unexpected argument "-x" for vesk db ls: run vesk db --help)"},
        {{"db", "sql", "main", "--bogus"},
         R"(unknown option "--bogus" for vesk db: run vesk db --help)"},
        {{"update", "--chek"}, R"(unknown option "--chek" for vesk update: did you mean --check?)"},
        {{"update", "--check=true"},
         R"(unknown option "--check=true" for vesk update: did you mean --check?)"},
        {{"update", "--check", "--", "now"},
         R"(unexpected argument "now" for vesk update: run vesk update --help)"},
        {{"version", "--json"},
         R"(unknown option "--json" for vesk version: run vesk version --help)"},
        {{"version", "--", "-v"},
         R"(unexpected argument "-v" for vesk version: run vesk version --help)"},
        {{"help", "--json"}, R"(unknown option "--json" for vesk help: run vesk help --help)"},
        {{"help", "--", "--json"}, R"(unknown command "--json": run vesk help)"},
        {{"help", "deploy", "--", "logs"},
         R"(unexpected argument "logs" for vesk help: run vesk help --help)"},
        {{"completion", "--bash"},
         R"(unknown option "--bash" for vesk completion: run vesk completion --help)"},
        {{"completion", "bash", "--", "zsh"},
         R"(unexpected argument "zsh" for vesk completion bash: run vesk completion --help)"},
        {{"__complete", "--projects"},
         R"(unknown option "--projects" for vesk __complete: did you mean --project?)"},
        {{"__complete", "--project", "a", "projects", "more"},
         R"(unexpected argument "more" for vesk __complete: run vesk __complete --help)"},
    };
    const std::string before = files();
    for (const auto& c : cases) {
        auto r = run(c.line);
        // Labelled with the expected error, since many cases share the same first word.
        EXPECT_EQ(r.out, "") << c.err;
        EXPECT_EQ(r.err, "vesk: " + c.err + "\n");
        EXPECT_EQ(r.status, 1) << c.err;
    }
    EXPECT_EQ(targets(), std::vector<std::string>{});
    EXPECT_EQ(files(), before);
}

TEST_F(CommandLine, DoubleDashLetsAValueBeginWithADash) {
    // Only the first double dash ends the options. The second is part of the query, whose words
    // are joined with single spaces into SELECT -1 -- x.
    auto r = run({"db", "sql", "main", "--", "SELECT", "-1", "--", "x"});
    EXPECT_EQ(r.out, "main> SELECT -1 -- x\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);

    // Options before the double dash still work, so --project picks the project, while --help
    // after it is a key to remove and prints no help.
    r = run({"env", "--project", "web", "unset", "--", "-OLD", "--help"});
    EXPECT_EQ(
        r.out,
        "Removed 2 variable(s). Redeploy (vesk deploy) for the app to see it.\nNo variables.\n");
    EXPECT_EQ(r.status, 0);
    // Looked up before env set runs below, so that the single request counted is the one from
    // unset.
    auto patch = service.requests("PATCH", "/apps/a1/env");
    ASSERT_EQ(patch.size(), 1u);
    EXPECT_EQ(patch[0].body, R"({"unset":["-OLD","--help"]})");

    // An option after the double dash is a word like any other: --project here is a key.
    r = run({"env", "set", "--", "--project=x"});
    // The word is split at its equals sign like any other pair, giving the key --project, and the
    // listing shows the key without its value.
    EXPECT_EQ(r.out,
              "Set 1 variable(s). Redeploy (vesk deploy) for the app to see them.\n--project\n");
    EXPECT_EQ(r.status, 0);

    // Comes after the commands above because it moves the folder's link from web to this project.
    // Without the double dash the name would be read as an option.
    given.project({.id = "a2", .name = "-dash"});
    r = run({"link", "--", "-dash"});
    EXPECT_EQ(r.out, "Linked this folder to -dash. Run vesk deploy to deploy it.\n");
    EXPECT_EQ(r.status, 0);
    // The first query request is the one from the db sql run at the top. The body shows that the
    // service got the same text that was printed, with the inner double dash kept.
    EXPECT_EQ(service.requests("POST", "/databases/db_1/query")[0].body,
              R"({"query":"SELECT -1 -- x"})");
}

}  // namespace
}  // namespace vesk::testing
