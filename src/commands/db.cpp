#include "commands/db.hpp"

#include <ostream>

#include "api/client.hpp"
#include "api/config.hpp"
#include "api/databases.hpp"
#include "base/escape.hpp"
#include "base/format.hpp"
#include "base/quote.hpp"
#include "base/terminal.hpp"
#include "commands/json_output.hpp"
#include "commands/query_input.hpp"

namespace vesk::commands {

namespace {

struct Output {
    std::string output;
};

Status readJson(const json::Value& v, Output& out) {
    return json::field(v, "output", out.output);
}

Status list(Context& ctx, api::Config& config, bool asJson) {
    auto databases = api::listDatabases(ctx, config);
    if (!databases) return std::unexpected(databases.error());
    if (asJson) {
        json::Ordered list = json::Ordered::array();
        for (const api::Database& db : *databases) list.push_back(toJson(db));
        json::Ordered o = json::Ordered::object();
        o["databases"] = std::move(list);
        printJson(ctx.io.out, o);
        return {};
    }
    if (databases->empty()) {
        ctx.io.out << "No databases yet.\n";
        return {};
    }
    for (const api::Database& db : *databases) {
        ctx.io.out << padRight(printable(db.Name), 28) << ' ' << padRight(printable(db.Type), 11)
                   << ' ' << padRight(printable(db.Version), 8) << ' ' << printable(db.Status)
                   << '\n';
    }
    return {};
}

std::string joinWords(const Args& args, std::size_t from) {
    std::string text;
    for (std::size_t i = from; i < args.size(); ++i) {
        if (i > from) text += ' ';
        text += args[i];
    }
    return text;
}

constexpr std::string_view kUsage =
    "usage: vesk db sql <database> \"<query>\"  or  vesk db shell <database> \"<command>\"";

bool isSql(std::string_view sub) {
    return sub == "sql" || sub == "query";
}

// The words after the database, or for a query given as "-", or left out while the input is
// piped, what standard input holds: long queries and files need no quoting then.
Result<std::string> queryText(Context& ctx, const Args& args) {
    const bool dash = args.size() == 3 && args[2] == "-";
    const bool piped = args.size() == 2 && !ctx.platform.stdinIsConsole();
    if (args.size() < 2 || !isSql(args[0]) || !(dash || piped)) {
        if (args.size() < 3) return fail(std::string(kUsage));
        return joinWords(args, 2);
    }
    auto text = readQuery(ctx.io.in);
    if (!text) return std::unexpected(text.error());
    if (text->empty()) {
        if (piped) return fail(std::string(kUsage));
        return fail(
            "no query on standard input: pipe one in, as in vesk db sql <database> - < query.sql");
    }
    return text;
}

}  // namespace

Status db(Context& ctx, const CommandLine& line) {
    auto config = api::signedIn(ctx);
    if (!config) return std::unexpected(config.error());
    if (const Args listArgs = operands(line.words());
        listArgs.empty() || listArgs[0] == "list" || listArgs[0] == "ls") {
        return list(ctx, *config, line.has("--json"));
    }
    // --json belongs to the list only: in a query or a command it is one of the words sent.
    const Args args = operands(line.given());
    auto text = queryText(ctx, args);
    if (!text) return std::unexpected(text.error());
    // The database is found before the subcommand is judged: with a mistyped subcommand, a
    // database that does not exist is the error worth reporting first.
    auto database = api::findDatabase(ctx, *config, args[1]);
    if (!database) return std::unexpected(database.error());
    std::string base = "/databases/" + pathSegment(database->ID);

    const std::string& sub = args[0];
    Output answer;
    if (sub == "sql" || sub == "query") {
        json::Ordered body = json::Ordered::object();
        body["query"] = *text;
        auto sent = api::call(ctx, *config, "POST", base + "/query", body, api::into(answer));
        if (!sent) return std::unexpected(sent.error());
    } else if (sub == "shell" || sub == "exec") {
        json::Ordered body = json::Ordered::object();
        body["command"] = *text;
        auto sent = api::call(ctx, *config, "POST", base + "/exec", body, api::into(answer));
        if (!sent) {
            int status = sent.error().status();
            if (status == 404 || status == 405) {
                return fail(
                    "running commands in the database container is turned off on this platform: "
                    "use vesk db sql");
            }
            return std::unexpected(sent.error());
        }
    } else {
        return fail(format("unknown db command %s: list, sql or shell", quote(sub).c_str()));
    }

    // Rows hold what anyone could write: at a terminal they must not drive it (clear it, retitle
    // it, set the clipboard); piped, they stay exactly as the service sent them.
    const std::string shown = stdoutIsConsole() ? printable(answer.output) : answer.output;
    ctx.io.out << shown;
    if (!shown.ends_with('\n')) ctx.io.out << '\n';
    return {};
}

}  // namespace vesk::commands
