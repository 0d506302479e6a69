/*
 * Lists, sets and removes the variables of one project. env() signs in, settles the project and
 * then the subcommand, and hands over to list(), set() or unset(). All three go through request(),
 * whose answer is a list of names in each case, and end in printNames(), so a change shows the
 * names that the service reports after it.
 */
#include "commands/env.hpp"

#include <algorithm>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "api/client.hpp"
#include "api/config.hpp"
#include "base/escape.hpp"
#include "base/format.hpp"
#include "base/json.hpp"
#include "base/quote.hpp"
#include "commands/env_value.hpp"
#include "commands/json_output.hpp"
#include "commands/project.hpp"

namespace vesk::commands {

namespace {

// The service never gives values back, only which names are set.
struct EnvNames {
    std::vector<std::string> Names;
};

Status readJson(const json::Value& v, EnvNames& out) {
    return json::field(v, "names", out.Names);
}

std::string envPath(const api::App& app) {
    return "/apps/" + pathSegment(app.ID) + "/env";
}

// How the names are shown: as lines of text, or as the one document {"names": [...]}.
enum class Output { Text, Json };

// Takes the names by value, so the sort works on its own copy. The order is by bytes: "B" comes
// before "a". An empty list is an empty array in JSON, and a sentence in text.
void printNames(Context& ctx, std::vector<std::string> names, Output output) {
    std::sort(names.begin(), names.end());
    if (output == Output::Json) {
        json::Ordered o = json::Ordered::object();
        o["names"] = names;
        printJson(ctx.io.out, o);
        return;
    }
    if (names.empty()) ctx.io.out << "No variables.\n";
    for (const auto& name : names) ctx.io.out << printable(name) << '\n';
}

// One round trip for both reading and changing: GET carries no body, PATCH carries a "set" or an
// "unset" member.
Result<EnvNames> request(Context& ctx, api::Config& config, const api::App& app,
                         std::string_view method, const api::Body& body) {
    EnvNames answer;
    if (auto r = api::call(ctx, config, method, envPath(app), body, api::into(answer)); !r) {
        return std::unexpected(r.error());
    }
    return answer;
}

Status list(Context& ctx, api::Config& config, const api::App& app, Output output) {
    auto answer = request(ctx, config, app, "GET", std::nullopt);
    if (!answer) return std::unexpected(answer.error());
    printNames(ctx, std::move(answer->Names), output);
    return {};
}

Status set(Context& ctx, api::Config& config, const api::App& app, const Args& operands,
           Output output) {
    // Every operand is checked, and every value read, before anything is sent.
    std::map<std::string, std::string> values;
    for (const auto& operand : operands) {
        // Only the first "=" divides: URL=a=b sets URL to "a=b", and KEY= sets an empty value.
        // Without one, find gives npos and substr takes the whole word as the key.
        std::size_t eq = operand.find('=');
        std::string key = operand.substr(0, eq);
        if (key.empty()) {
            return fail(quote(operand) + ": write KEY=VALUE, or KEY alone to type the value");
        }
        if (eq != std::string::npos) {
            values[key] = operand.substr(eq + 1);
            continue;
        }
        // With piped input the first key that lacks a value takes what was piped, up to the limit,
        // so a second such key gets what is left, usually nothing.
        auto value = readValue(ctx, key);
        if (!value) return std::unexpected(value.error());
        values[key] = std::move(*value);
    }
    if (values.empty()) return fail("nothing to set: vesk env set KEY=VALUE");
    json::Ordered body = json::Ordered::object();
    body["set"] = json::object(values);
    auto answer = request(ctx, config, app, "PATCH", body);
    if (!answer) return std::unexpected(answer.error());
    // In JSON mode this sentence is left out, as standard output must hold one document and
    // nothing else.
    if (output == Output::Text) {
        ctx.io.out << format(
            "Set %zu variable(s). Redeploy (vesk deploy) for the app to see them.\n",
            values.size());
    }
    printNames(ctx, std::move(answer->Names), output);
    return {};
}

Status unset(Context& ctx, api::Config& config, const api::App& app, const Args& operands,
             Output output) {
    // Checked before the request, so an empty "unset" list is never sent.
    if (operands.empty()) return fail("nothing to unset: vesk env unset KEY");
    json::Ordered body = json::Ordered::object();
    body["unset"] = operands;
    auto answer = request(ctx, config, app, "PATCH", body);
    if (!answer) return std::unexpected(answer.error());
    if (output == Output::Text) {
        ctx.io.out << format(
            "Removed %zu variable(s). Redeploy (vesk deploy) for the app to see it.\n",
            operands.size());
    }
    printNames(ctx, std::move(answer->Names), output);
    return {};
}

}  // namespace

Status env(Context& ctx, const CommandLine& args) {
    auto config = api::signedIn(ctx);
    if (!config) return std::unexpected(config.error());
    const Output output = args.has("--json") ? Output::Json : Output::Text;
    // The project comes first, so a folder without one says so even for a mistyped subcommand.
    auto resolved = project(ctx, *config, args.value("--project"));
    if (!resolved) return std::unexpected(resolved.error());
    // A reference into `resolved`, which therefore has to live until the handler returns.
    const auto& app = *resolved;
    // The function operands() must be called before the local of the same name below, which hides
    // it from there on. With no words left, the subcommand is "list".
    const Args rest = operands(args.words());
    const std::string sub = rest.empty() ? "list" : rest.front();
    const Args operands = rest.empty() ? Args{} : Args(rest.begin() + 1, rest.end());
    if (sub == "list" || sub == "ls") return list(ctx, *config, app, output);
    if (sub == "set") return set(ctx, *config, app, operands, output);
    if (sub == "unset" || sub == "rm") return unset(ctx, *config, app, operands, output);
    return fail("unknown env command " + quote(sub) + ": list, set or unset");
}

}  // namespace vesk::commands
