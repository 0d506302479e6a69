#include "upload/init.hpp"

#include <ostream>

#include "base/format.hpp"
#include "base/platform.hpp"
#include "base/quote.hpp"
#include "create/link_file.hpp"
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
    create::FoundLink link = base->empty() ? create::linkedApp(ctx) : create::linkedApp(*base);
    if (!link.ID.empty() && !again) {
        return fail(format("this folder is already linked to %s (vesk unlink, or vesk init --new)",
                           printable(link.Name).c_str()));
    }
    auto scan = scan::Scan(pathText(*base), {}, false, true);
    if (!scan) return std::unexpected(scan.error());
    if (auto readable = allReadable(scan->Unreadable); !readable) return readable;
    auto created = create::setup(ctx, *config, *base, scan->Files);
    if (!created) return std::unexpected(created.error());
    if (created->failed) return std::unexpected(*created->failed);
    // The link lies in the folder named, so that is where a deploy finds it.
    ctx.io.out << "Deploy it with: vesk deploy"
               << (named.empty() ? "" : " " + printable(named.front())) << '\n';
    return {};
}

}  // namespace vesk::upload
