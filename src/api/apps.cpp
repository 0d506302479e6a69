/*
 * Fetches the project list from the service and picks projects out of it. The readJson overloads
 * turn each answer into records, the App one reaching the nested ones through json::field, and
 * stop at the first member that fails. Looking up a project lists them afresh each time.
 */
#include "api/apps.hpp"

#include "api/client.hpp"
#include "base/format.hpp"
#include "base/quote.hpp"
#include "base/unicode.hpp"

namespace vesk::api {

Status readJson(const json::Value& v, App::GitSource& out) {
    if (auto s = json::field(v, "repo", out.Repo); !s) return s;
    return json::field(v, "branch", out.Branch);
}

Status readJson(const json::Value& v, App::RuntimeInfo& out) {
    if (auto s = json::field(v, "state", out.State); !s) return s;
    return json::field(v, "live_commit", out.LiveCommit);
}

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

Result<std::vector<App>> listApps(Context& ctx, Config& config) {
    std::vector<App> apps;
    // One page is asked for, so findApp cannot see a project past the first 100.
    if (auto r = call(ctx, config, "GET", "/apps?limit=100", std::nullopt, into(apps)); !r) {
        return std::unexpected(r.error());
    }
    return apps;
}

Result<App> findApp(Context& ctx, Config& config, std::string_view ref) {
    auto apps = listApps(ctx, config);
    if (!apps) return std::unexpected(apps.error());
    for (App& app : *apps) {
        // The ID must match exactly, the name only under case folding. List order decides: an
        // earlier project named like `ref` wins over a later one with that ID.
        if (app.ID == ref || equalFold(app.Name, ref)) return std::move(app);
    }
    return fail(format("no project %s: run vesk projects", quote(ref).c_str()));
}

}  // namespace vesk::api
