/*
 * Holds the one table that says which commands vesk has: their words, handlers, options,
 * subcommands and help texts. findCommand turns a typed word into a row of it, and commandHelp
 * prints a row as that command's help, so a change to a row changes both what is accepted and what
 * is told. The handlers share one signature, and small adapters here fit the functions that take
 * less. The table is built at the first call of commandTable and stays unchanged after that, which
 * keeps pointers to its rows valid.
 */
#include "main/command_table.hpp"

#include <algorithm>
#include <ostream>

#include "commands/account.hpp"
#include "commands/account_names.hpp"
#include "commands/db.hpp"
#include "commands/env.hpp"
#include "commands/logs.hpp"
#include "commands/projects.hpp"
#include "main/completion.hpp"
#include "main/manual_page.hpp"
#include "update/self_update.hpp"
#include "upload/deploy.hpp"
#include "upload/init.hpp"

namespace vesk::entry {

namespace {

// The command line goes unnamed because nothing in it matters here; the parameter is there only to
// give the function the signature a row's handler needs. The row lists "version", "-v" and
// "--version", so findCommand leads from each of them to this handler.
Status version(Context& ctx, const commands::CommandLine&) {
    ctx.io.out << "vesk " << ctx.run.version << '\n';
    return {};
}
// commands::logout takes the Context alone, so it cannot be a handler itself, and this adapter
// drops the command line. The call must stay qualified: a bare logout would find this function,
// which wants two arguments.
Status logout(Context& ctx, const commands::CommandLine&) {
    return commands::logout(ctx);
}
// An adapter like logout. In makeTable the plain name unlink finds this function before a C
// library unlink that a header may declare globally, so the row gets the right one.
Status unlink(Context& ctx, const commands::CommandLine&) {
    return commands::unlink(ctx);
}
// The help words are answered by dispatch itself, which knows the table.
Status noHandler(Context&, const commands::CommandLine&) {
    // Success without any output, so that the help row has a handler to point at like the other
    // rows.
    return {};
}

// A project's name or id: letters, digits, "-", "_" and ".", not an option or a path.
bool looksLikeProject(std::string_view word) {
    // The empty test comes first because front() of an empty view is undefined. Refusing a leading
    // "-" keeps "--project --json" from naming a project "--json"; refusing a leading "." turns
    // away "..", "../shop" and ".env". A dot further on is fine, so "shop.v2" passes, while
    // "shop/v2" fails below at the slash.
    if (word.empty() || word.front() == '-' || word.front() == '.') return false;
    // The ranges are spelled out rather than left to isalnum, whose answer depends on the locale
    // and which is undefined for negative char values; the bytes of a letter such as "é" therefore
    // fail. The test is wider than namePattern, which a new project's name must meet: capitals,
    // "_" and "." pass here, and there is no limit on length, since the word may also be an id.
    return std::all_of(word.begin(), word.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_' || c == '.';
    });
}

bool looksLikeAddress(std::string_view word) {
    return word.starts_with("https://") || word.starts_with("http://");
}

// The fields are the name, the alias, the placeholder of the value and the help; an empty
// placeholder makes it a switch. "Shapes above" points at the row's about text, which commandHelp
// prints before the options, so a row that uses this constant has to describe its JSON there. Rows
// whose --json needs other words write their own option.
constexpr Option kJson{"--json", "", "", "write the data as JSON (shapes above)"};
// The last field is the test for the option's value. In the help, "--project <name or id>" takes
// 22 columns, 24 with the indent, and row wants two more before the description: 26, just the
// width of the column. A placeholder one character longer would push the description to the next
// line.
constexpr Option kProject{"--project", "", "<name or id>",
                          "act on that project instead of the folder's linked one",
                          looksLikeProject};

// Makes the rows by value, for commandTable to keep. Designated initializers must follow the order
// in which Command declares its fields, so a new field goes in at its declared place, not at the
// end of the row. A word must not appear in two rows, because findCommand stops at the first that
// has it. A row meant for scripts or packaging rather than for people is marked hidden, as the
// last two are.
std::vector<Command> makeTable() {
    // The about texts are printed as they stand, neither wrapped nor completed, so each carries
    // its own line breaks and ends with one; without the last, the blank line before the next
    // heading would be lost. The operands leave out "[options]", which commandHelp adds when the
    // row has options: init gives "Usage: vesk init [folder] [options]", and logout, with neither,
    // just "Usage: vesk logout". Further words are listed there as "the same" unless they begin
    // with "-", so the help of init names create, but that of version does not name -v.
    return {
        {.words = {"login"},
         .handler = commands::login,
         .options = {{"--api", "", "URL",
                      "sign in at this API address (https; http only on this computer), kept "
                      "for later runs",
                      looksLikeAddress}},
         .summary = "sign in through your browser",
         .about = "Shows a code and opens the approval page in your browser, waits until you\n"
                  "approve it there, then keeps the session on this computer.\n",
         .examples = {"vesk login", "vesk login --api https://api.example.com"}},
        {.words = {"logout"},
         .handler = logout,
         .summary = "sign out of this computer",
         .about = "Ends the session at the service, as far as it can be reached, and removes it\n"
                  "from this computer.\n",
         .examples = {"vesk logout"}},
        {.words = {"whoami"},
         .handler = commands::whoami,
         .options = {kJson},
         .summary = "show who you are signed in as",
         .about = "Shows the signed-in account: e-mail address, user name, plan and API address.\n"
                  "\n"
                  "With --json, one line: {\"email\", \"username\", \"plan\", \"api\"}.\n",
         .examples = {"vesk whoami", "vesk whoami --json"}},
        {.words = {"projects", "ls"},
         .handler = commands::projects,
         .options = {kJson},
         .summary = "list your projects",
         .about =
             "Lists your projects with their state and address; the one this folder is\n"
             "linked to is marked with *.\n"
             "\n"
             "With --json, one line: an array of projects, each {\"id\", \"name\",\n"
             "\"subdomain\", \"git\": null or {\"repo\", \"branch\"}, \"runtime\": {\"state\",\n"
             "\"live_commit\"}, \"url\", \"linked\": true for this folder's project}.\n",
         .examples = {"vesk projects", "vesk projects --json"}},
        {.words = {"init", "create"},
         .handler = upload::initProject,
         .options = {{"--new", "", "",
                      "set up a further project although this folder is already linked"}},
         .operands = "[folder]",
         .maxWords = 1,
         .summary = "set this folder up as a project (the questions of deploy), no upload",
         .about = "Asks the questions of a first deploy (what the project is, its name, its .env\n"
                  "variables, its database), creates the project and links this folder to it.\n"
                  "Nothing is uploaded. Given a folder (vesk init ../shop), it sets that folder\n"
                  "up instead of this one.\n",
         .examples = {"vesk init", "vesk init --new", "vesk init ../shop"}},
        {.words = {"link"},
         .handler = commands::link,
         .operands = "[project]",
         .maxWords = 1,
         .summary = "link this folder to a project (asks when none is given)",
         .about = "Links this folder to one of your projects, named by its name or id. Without\n"
                  "one, lists your projects and asks which.\n",
         .examples = {"vesk link", "vesk link shop"}},
        {.words = {"unlink"},
         .handler = unlink,
         .summary = "forget this folder's project",
         .about = "Forgets the project this folder, or the folder above it, is linked to. The\n"
                  "project itself stays.\n",
         .examples = {"vesk unlink"}},
        {.words = {"status"},
         .handler = commands::status,
         // --json first, so that "--project --json" does not name a project "--json".
         .options = {kJson, kProject},
         .summary = "the linked project's state and latest deployment",
         .about = "Shows the project's state, its address, where it deploys from and its latest\n"
                  "deployment.\n"
                  "\n"
                  "With --json, one line: {\"app\": the project as vesk projects --json gives it\n"
                  "(without \"linked\"), \"latest_deployment\": null or {\"id\", \"state\", "
                  "\"commit\",\n"
                  "\"commit_message\", \"user_message\", \"reason\", \"created_at\",\n"
                  "\"queue_ahead\"}}. Texts are as the service sent them.\n",
         .examples = {"vesk status", "vesk status --project shop --json"}},
        {.words = {"deploy"},
         .handler = upload::deploy,
         .options = {{"--yes", "-y", "",
                      "do not ask before uploading; without a terminal, also set a new project "
                      "up with the default answers"},
                     {"--new", "", "", "set up a new project for this folder and deploy to it"},
                     {.name = "--dry-run",
                      .help =
                          "only show what would be uploaded: no sign-in, nothing packed or sent",
                      .sendsNothing = true},
                     {"--json", "", "", "with --dry-run: write the list as JSON (shape above)"},
                     {"--detach", "", "",
                      "upload, print the deployment's id and leave the build to the service"},
                     {"--why", "", "PATH",
                      "with --dry-run: whether PATH, and each further path, would be uploaded, "
                      "or which rule leaves it out",
                      nullptr, true}},
         .operands = "[folder]",
         .maxWords = 1,
         .summary = "upload this folder and deploy it, following the build",
         .about = "Uploads this folder and deploys it, following the build until the app is\n"
                  "live. The first time, it asks what the project is, its name, its .env and its\n"
                  "database, and links the folder to the new project. Dependencies, caches,\n"
                  "private .env files and what .gitignore names are left out. A build that fails\n"
                  "or is cancelled ends with exit status 2.\n"
                  "\n"
                  "Given a folder (vesk deploy ../shop), it deploys that folder as if it were\n"
                  "run there: the folder's link, its files, its .env.\n"
                  "\n"
                  "--dry-run prints what would be uploaded and the 10 largest files and folders.\n"
                  "With --json, one line: {\"folder\", \"project\": null or {\"id\", \"name\"},\n"
                  "\"files\": [{\"path\", \"size\", \"executable\"}], \"total_size\",\n"
                  "\"left_out\": {name: count}, \"left_out_paths\": [{\"path\", \"rule\"}],\n"
                  "\"gitignore_notes\": [{\"kind\", \"file\", \"line\", \"pattern\"}],\n"
                  "\"unreadable\": [{\"path\", \"reason\"}]}; sizes are in bytes. Notes name\n"
                  "what git would read otherwise: a nested .gitignore, a ! line, a ** that spans\n"
                  "folders. --why PATH... answers for each path, relative to the folder\n"
                  "deployed: uploaded, or the name, .gitignore line or folder that leaves it out,\n"
                  "and where git would decide otherwise.\n"
                  "--detach asks the same questions, uploads, prints the deployment's id and\n"
                  "exits 0 without following the build (follow it with vesk logs --build).\n",
         .examples = {"vesk deploy", "vesk deploy --yes", "vesk deploy ../shop",
                      "vesk deploy --dry-run", "vesk deploy --dry-run --why assets/site.css .env",
                      "vesk deploy --yes --detach"}},
        {.words = {"logs"},
         .handler = commands::logs,
         // The switches before --project, so "--project --build" leaves --project as the last
         // word, which then names nothing.
         .options = {{"--follow", "-f", "",
                      "keep printing new lines (with --build: follow the build to its end)"},
                     {"--build", "", "", "the latest build's log instead of the app's output"},
                     {"--json", "", "", "one JSON object per line (shapes above)"},
                     kProject},
         .summary = "the app's output",
         .about = "Prints the last 200 lines of the app's output, or the build log of the latest\n"
                  "deployment.\n"
                  "\n"
                  "With --json, one JSON object per line: {\"line\"} for each log line, as the\n"
                  "service sent it; {\"queue_ahead\"} while a followed build waits; and a build\n"
                  "log ends with {\"deployment\"}, the record vesk status --json shows, which\n"
                  "tells how the build ended.\n",
         .examples = {"vesk logs --follow", "vesk logs --build --project shop"}},
        {.words = {"env"},
         .handler = commands::env,
         // --json, a switch of every subcommand, before --project, which would otherwise take it
         // as its value.
         .options = {{"--json", "", "", "write the names as JSON (shape above)"}, kProject},
         .subcommands = {{"list", "ls", "list the variable names (the default)"},
                         {"set", "", "set KEY=VALUE, or KEY alone to type or pipe the value",
                          kAnyWords},
                         {"unset", "rm", "remove the variables named", kAnyWords}},
         .operands = "[list | set KEY=VALUE... | unset KEY...]",
         .summary = "list, set or remove the project's variables",
         .about = "Works on the project's environment variables. Values are never shown; a\n"
                  "change reaches the app at its next deploy. A key alone asks for its value\n"
                  "(or reads it from a pipe), so it stays out of your shell's history.\n"
                  "\n"
                  "With --json, one line: {\"names\": [...]}, sorted; after set or unset, the\n"
                  "names the project has then, without the confirmation. Never a value.\n",
         .examples = {"vesk env set PORT=8080 DEBUG=1", "vesk env unset DEBUG"}},
        {.words = {"db"},
         .handler = commands::db,
         .options = {{"--json", "", "", "the list as JSON (shape above); in a query it is a word"}},
         .subcommands = {{"list", "ls", "list your databases (the default)"},
                         {"sql", "query", "run a query and print the result", kAnyWords},
                         {"shell", "exec", "run a command in the database container", kAnyWords}},
         .operands = "[list | sql <database> \"<query>\" | shell <database> \"<command>\"]",
         .summary = "list your databases, query one",
         .about = "Works on your account's databases, which belong to the account rather than\n"
                  "to a project. The words after the database are joined with single spaces.\n"
                  "A query given as \"-\", or left out while the input is piped, is read from\n"
                  "standard input (up to 1 MiB), so long queries and files need no quoting.\n"
                  "\n"
                  "The list with --json, one line: {\"databases\": [{\"id\", \"name\", \"type\",\n"
                  "\"version\", \"status\"}]}.\n",
         .examples = {"vesk db sql shop-db \"SELECT count(*) FROM orders\"",
                      "vesk db sql shop-db - < report.sql", "vesk db shell shop-db -- ls -la"}},
        {.words = {"update"},
         .handler = update::update,
         .options = {{"--check", "", "", "only say whether there is a newer vesk"}},
         .summary = "install the latest vesk",
         .about = "Downloads the latest vesk, checks its published SHA-256 digest and puts it in\n"
                  "place of this one; it runs from the next start.\n",
         .examples = {"vesk update --check", "vesk update"}},
        {.words = {"version", "-v", "--version"},
         .handler = version,
         .summary = "print vesk's version",
         .about = "Prints vesk's version.\n",
         .examples = {"vesk version"}},
        {.words = {"help", "-h", "--help"},
         .handler = noHandler,
         .operands = "[command]",
         .maxWords = 1,
         .summary = "this help",
         .about = "Prints the list of commands, or the help of one command.\n",
         .examples = {"vesk help", "vesk help deploy"}},
        {.words = {"completion"},
         .handler = printCompletion,
         .subcommands = {{"bash", "", "a script for bash"},
                         {"zsh", "", "a script for zsh (load compinit first)"},
                         {"fish", "", "a script for fish"}},
         .operands = "bash|zsh|fish",
         .summary = "print a shell completion script",
         .about = "Prints a script that completes vesk's commands, subcommands and options in\n"
                  "your shell.\n",
         .examples = {"source <(vesk completion bash)",
                      "vesk completion fish > ~/.config/fish/completions/vesk.fish"},
         .sendsNothing = true},
        {.words = {commands::kCompleteWord},
         .handler = commands::accountNames,
         .options = {kProject},
         .operands = "projects|databases|variables",
         .maxWords = 1,
         .summary = "names from the account, for shell completion",
         .about = "Prints the names that completion offers, one a line with a tab and a few\n"
                  "words about each; nothing when the service does not answer within a second.\n",
         .hidden = true},
        {.words = {kManualWord},
         .handler = printManualPage,
         .operands = "[YYYY-MM-DD]",
         .maxWords = 1,
         .summary = "the manual page, for packaging",
         .about = "Prints vesk(1) in the man macros, made from this table; the date goes in its\n"
                  "footer.\n",
         .hidden = true,
         .sendsNothing = true},
    };
}

}  // namespace

// The reference, and pointers to the rows, may be kept for the rest of the run: the vector is
// const, so it never grows or moves its elements.
const std::vector<Command>& commandTable() {
    // A static local is made once, on the first call, even if several threads arrive together.
    // Being made on demand, it is also complete for a caller that runs while other files' globals
    // are still being initialized, which a global table would not promise.
    static const std::vector<Command> table = makeTable();
    return table;
}

// Gives the row that has this exact word, or null. Case counts and beginnings are not completed:
// "deploy" is found, "Deploy" and "dep" are not. The row belongs to the table, so the caller must
// not delete it.
const Command* findCommand(std::string_view word) {
    for (const Command& command : commandTable()) {
        // Searches a row's command words, first and further ones alike, so "create" gives the row
        // of init. Subcommands are not searched: "ls" leads to projects, although env and db have
        // a subcommand with that alias.
        if (std::find(command.words.begin(), command.words.end(), word) != command.words.end()) {
            // The loop variable is a reference, so this is the address of the table's own element.
            // Were it a copy, the pointer would dangle once the function returned.
            return &command;
        }
    }
    // No row has the word; a caller has to test for null before it reads the row.
    return nullptr;
}

}  // namespace vesk::entry
