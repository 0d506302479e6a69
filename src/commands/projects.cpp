/*
 * Lists the user's projects and marks the one the folder is linked to, as aligned text or as one
 * JSON array. projects fetches the list, then passes it to printProjectsJson or prints it row by
 * row; both compare each app's id with the linked one.
 */
#include "commands/projects.hpp"

#include <ostream>

#include "api/apps.hpp"
#include "api/client.hpp"
#include "base/format.hpp"
#include "base/quote.hpp"
#include "commands/json_output.hpp"
#include "create/link_file.hpp"

namespace vesk::commands {

namespace {

// The list as data: each App, and whether it is the one this folder is linked to.
void printProjectsJson(Context& ctx, const std::vector<api::App>& apps) {
    const std::string linked = create::linkedApp(ctx).ID;
    json::Ordered list = json::Ordered::array();
    for (const api::App& app : apps) {
        json::Ordered o = toJson(app);
        // Without a link the linked id is empty; the first test keeps an app with an empty id from
        // matching it.
        o["linked"] = !linked.empty() && app.ID == linked;
        list.push_back(std::move(o));
    }
    printJson(ctx.io.out, list);
}

}  // namespace

Status projects(Context& ctx, const CommandLine& args) {
    const bool asJson = args.has("--json");
    auto config = api::signedIn(ctx);
    if (!config) return std::unexpected(config.error());
    auto apps = api::listApps(ctx, *config);
    if (!apps) return std::unexpected(apps.error());
    // Handled before the empty check, so that no projects gives a script an empty array and not a
    // sentence.
    if (asJson) {
        printProjectsJson(ctx, *apps);
        return {};
    }
    if (apps->empty()) {
        ctx.io.out << "No projects yet: create one with vesk create (inside a git clone, or --repo "
                      "URL).\n";
        return {};
    }
    const std::string linked = create::linkedApp(ctx).ID;
    for (const api::App& app : *apps) {
        // Cleaned before it is padded, as the name is, so the column width is measured on the text
        // that is shown.
        const std::string state = app.Runtime.State.empty() ? "new" : printable(app.Runtime.State);
        // Padded by characters, so names in any script line up.
        ctx.io.out << format("%s %s %s %s\n", !linked.empty() && app.ID == linked ? "*" : " ",
                             padRight(printable(app.Name), 28).c_str(), padRight(state, 10).c_str(),
                             printable(app.url()).c_str());
    }
    return {};
}

}  // namespace vesk::commands
