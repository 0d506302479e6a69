#include "commands/project.hpp"

#include "api/client.hpp"
#include "base/escape.hpp"
#include "create/link_file.hpp"

namespace vesk::commands {

Result<api::App> project(Context& ctx, api::Config& config, std::string ref) {
    if (ref.empty()) ref = create::linkedApp(ctx).ID;
    if (ref.empty()) {
        return fail(
            "this folder is not linked to a project: run vesk link, or pass --project <name>");
    }
    api::App app;
    auto r =
        api::call(ctx, config, "GET", "/apps/" + pathSegment(ref), std::nullopt, api::into(app));
    if (r) return app;
    // The direct lookup knows ids only; a name (or an id it does not know) may still be listed.
    if (r.error().status() != 404) return std::unexpected(r.error());
    return api::findApp(ctx, config, ref);
}

}  // namespace vesk::commands
