/*
 * Turns what the user typed, or the folder's link, into one project of the service. project() asks
 * for the id directly and, on a 404, falls back to findApp(), which searches the single page that
 * listApps() fetches. Errors other than that 404 go up to the caller unchanged.
 */
#include "commands/app.hpp"

#include "api/client.hpp"
#include "base/escape.hpp"
#include "base/format.hpp"
#include "base/quote.hpp"
#include "base/unicode.hpp"
#include "create/link_file.hpp"

namespace vesk::commands {

Status readJson(const json::Value& v, App::GitSource& out) {
    if (auto s = json::field(v, "repo", out.Repo); !s) return s;
    return json::field(v, "branch", out.Branch);
}

Status readJson(const json::Value& v, App::RuntimeInfo& out) {
    if (auto s = json::field(v, "state", out.State); !s) return s;
    return json::field(v, "live_commit", out.LiveCommit);
}

// Stops at the first field that fails, so on an error the members before it are already filled and
// `out` must not be used.
Status readJson(const json::Value& v, App& out) {
    if (auto s = json::field(v, "id", out.ID); !s) return s;
    if (auto s = json::field(v, "name", out.Name); !s) return s;
    if (auto s = json::field(v, "subdomain", out.Subdomain); !s) return s;
    if (auto s = json::field(v, "git", out.Git); !s) return s;
    return json::field(v, "runtime", out.Runtime);
}

std::string App::url() const {
    return Subdomain.empty() ? "" : "https://" + Subdomain;
}

Result<std::vector<App>> listApps(Context& ctx, api::Config& config) {
    std::vector<App> apps;
    if (auto r = api::call(ctx, config, "GET", "/apps?limit=100", std::nullopt, api::into(apps));
        !r) {
        return std::unexpected(r.error());
    }
    return apps;
}

Result<App> findApp(Context& ctx, api::Config& config, std::string_view ref) {
    auto apps = listApps(ctx, config);
    if (!apps) return std::unexpected(apps.error());
    for (App& app : *apps) {
        // Id and name are tested together, in list order: an earlier project named like `ref` wins
        // over a later one with that id. Moving out is fine, as the list ends with this call.
        if (app.ID == ref || equalFold(app.Name, ref)) return std::move(app);
    }
    return fail(format("no project %s: run vesk projects", quote(ref).c_str()));
}

Result<App> project(Context& ctx, api::Config& config, std::string ref) {
    if (ref.empty()) ref = create::linkedApp(ctx).ID;
    if (ref.empty()) {
        return fail(
            "this folder is not linked to a project: run vesk link, or pass --project <name>");
    }
    App app;
    auto r =
        api::call(ctx, config, "GET", "/apps/" + pathSegment(ref), std::nullopt, api::into(app));
    if (r) return app;
    // The direct lookup knows ids only; a name (or an id it does not know) may still be listed.
    if (r.error().status() != 404) return std::unexpected(r.error());
    // Costs a second request, and reaches only the listed page: a project past the first 100 is
    // found by id but not by name.
    return findApp(ctx, config, ref);
}

}  // namespace vesk::commands
