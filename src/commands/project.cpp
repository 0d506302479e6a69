#include "commands/project.hpp"

#include "api/client.hpp"
#include "base/escape.hpp"
#include "create/link_file.hpp"

namespace vesk::commands {

Result<std::pair<Args, api::App>> project(Context& ctx, api::Config& config, const Args& args) {
    auto [ref, rest] = takeFlag(args, "--project");
    if (ref.empty()) ref = create::linkedApp(ctx).ID;
    if (ref.empty()) {
        return fail(
            "this folder is not linked to a project: run vesk link, or pass --project <name>");
    }
    api::App app;
    auto r =
        api::call(ctx, config, "GET", "/apps/" + pathSegment(ref), std::nullopt, api::into(app));
    if (r) return std::pair{std::move(rest), std::move(app)};
    // The direct lookup knows ids only; a name (or an id it does not know) may still be listed.
    if (r.error().status() != 404) return std::unexpected(r.error());
    auto found = api::findApp(ctx, config, ref);
    if (!found) return std::unexpected(found.error());
    return std::pair{std::move(rest), std::move(*found)};
}

}  // namespace vesk::commands
