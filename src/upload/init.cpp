/*
 * Ties a folder to a project and uploads nothing. After sign-in there are two paths: a folder
 * already linked is accepted only to finish a setup that was cut short, while an unlinked one, or
 * any folder with --new, is scanned and passed to `create::setup`. Each step returns its error at
 * once, so a later step can rely on the earlier ones.
 */
#include "upload/init.hpp"

#include <ostream>

#include "base/format.hpp"
#include "base/platform.hpp"
#include "base/quote.hpp"
#include "create/link_file.hpp"
#include "create/pending_setup.hpp"
#include "create/prompts.hpp"
#include "create/setup.hpp"
#include "scan/scan.hpp"
#include "upload/scan_notes.hpp"
#include "upload/target.hpp"

namespace vesk::upload {

Status initProject(Context& ctx, const commands::CommandLine& args) {
    const bool again = args.has("--new");
    const commands::Args named = commands::positional(args.words());
    auto base = chosenFolder(ctx, named);
    if (!base) return std::unexpected(base.error());
    auto config = api::signedIn(ctx);
    if (!config) return std::unexpected(config.error());
    const Target target = deployTarget(ctx, *base, again);
    if (auto s = refuseDamagedLink(target); !s) return s;
    const create::FoundLink& link = target.link;
    if (!link.ID.empty() && !again) {
        const std::filesystem::path folder = utf8Path(link.Folder);
        auto pending = create::readPendingSetup(folder, link.ID);
        if (!pending) {
            return fail(
                format("this folder is already linked to %s (vesk unlink, or vesk init --new)",
                       printable(link.Name).c_str()));
        }
        // Finishing needs answers at a console. A deploy in the same state prints a line and goes
        // on, but here nothing else is left to do, so it fails.
        if (!create::interactive(ctx)) {
            return fail(
                format("the setup of %s was cut short before %s: run vesk init in a "
                       "terminal to finish it",
                       printable(pending->Name).c_str(), create::stepsLeft(*pending).c_str()));
        }
        auto app = linkedProject(ctx, *config, link);
        if (!app) return std::unexpected(app.error());
        if (auto s =
                create::finishSetup(ctx, *config, folder, *app, std::move(*pending), "vesk init");
            !s)
            return s;
        ctx.io.out << "Deploy it with: vesk deploy"
                   << (named.empty() ? "" : " " + printable(named.front())) << '\n';
        return {};
    }
    // The checks and the scan use the named folder itself, not `target.folder`, because the new
    // link goes there.
    if (auto refused = refuseHomeOrRoot(ctx, *base, "init"); !refused) return refused;
    // Readability is checked before the project is made, so a file that could not be packed stops
    // init with nothing created. Unlike deploy, an empty folder is accepted.
    auto scan = scan::Scan(pathText(*base), {.checkReadable = true});
    if (!scan) return std::unexpected(scan.error());
    if (auto readable = allReadable(scan->Unreadable); !readable) return readable;
    auto created = create::setup(ctx, *config, *base, scan->Files, "vesk init");
    if (!created) return std::unexpected(created.error());
    // Setup reports failure in two ways: an error in place of the result, or one carried in
    // `failed`. Both must be checked.
    if (created->failed) return std::unexpected(*created->failed);
    // The link lies in the folder named, so that is where a deploy finds it.
    ctx.io.out << "Deploy it with: vesk deploy"
               << (named.empty() ? "" : " " + printable(named.front())) << '\n';
    return {};
}

}  // namespace vesk::upload
