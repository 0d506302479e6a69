/*
 * Ties a folder to a project and undoes it. link needs a sign-in, takes the project from its first
 * operand or else from a numbered question, and stores the id and name; unlink works on the stored
 * link alone and needs no sign-in. Both print their success message only after the link has been
 * written or removed.
 */
#include <charconv>
#include <optional>
#include <ostream>

#include "api/apps.hpp"
#include "api/client.hpp"
#include "base/format.hpp"
#include "base/quote.hpp"
#include "base/unicode.hpp"
#include "commands/projects.hpp"
#include "create/link_file.hpp"
#include "create/prompts.hpp"

namespace vesk::commands {

namespace {

// A decimal integer with an optional sign and nothing around it.
std::optional<long long> parseInteger(std::string_view text) {
    // from_chars takes a leading minus but no plus, so the plus is removed by hand; the check
    // after it keeps "+-5" from being read as -5.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') return std::nullopt;
    }
    long long value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end must be reached, so "3x" is refused although from_chars reads a 3 from it; a number
    // too large for long long sets ec.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The numbered question. It reads standard input even when that is not a console, so that a
// script can answer it.
Result<api::App> pickApp(Context& ctx, api::Config& config) {
    auto apps = api::listApps(ctx, config);
    if (!apps) return std::unexpected(apps.error());
    if (apps->empty()) return fail("you have no projects yet: create one with vesk create");
    for (std::size_t i = 0; i < apps->size(); ++i) {
        ctx.io.out << format("  %2d. %s\n", static_cast<int>(i + 1),
                             printable((*apps)[i].Name).c_str());
    }
    ctx.io.out << "Which project? " << std::flush;
    // When no line can be read the answer is empty, which parses to nothing and ends in "no
    // project chosen".
    const std::string answer = create::readLine(ctx).value_or("");
    auto number = parseInteger(trimSpace(answer));
    // Answers count from 1: with 3 projects, 1 to 3 pass and 3 picks index 2. Letting 0 through
    // would index far outside the list.
    if (!number || *number < 1 || static_cast<unsigned long long>(*number) > apps->size()) {
        return fail("no project chosen");
    }
    return std::move((*apps)[static_cast<std::size_t>(*number - 1)]);
}

}  // namespace

Status link(Context& ctx, const CommandLine& line) {
    auto config = api::signedIn(ctx);
    if (!config) return std::unexpected(config.error());
    const Args args = operands(line.words());
    auto app = args.empty() ? pickApp(ctx, *config) : api::findApp(ctx, *config, args.front());
    if (!app) return std::unexpected(app.error());
    if (auto s = create::writeLink(ctx, {app->ID, app->Name}); !s) return s;
    ctx.io.out << "Linked this folder to " << printable(app->Name)
               << ". Run vesk deploy to deploy it.\n";
    return {};
}

Status unlink(Context& ctx) {
    const create::FoundLink found = create::linkedApp(ctx);
    // An empty Folder means no link was found, which counts as success, so unlinking twice is no
    // error.
    if (found.Folder.empty()) {
        ctx.io.out << "This folder is not linked.\n";
        return {};
    }
    if (auto s = create::removeLink(found.Folder); !s) return s;
    ctx.io.out << "Unlinked.\n";
    return {};
}

}  // namespace vesk::commands
