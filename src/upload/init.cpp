#include "upload/init.hpp"

#include <ostream>

#include "base/format.hpp"
#include "base/platform.hpp"
#include "base/quote.hpp"
#include "create/link_file.hpp"
#include "create/setup.hpp"
#include "pack/scan.hpp"

namespace vesk::upload {

Status initProject(Context& ctx, const commands::Args& args) {
    auto config = api::signedIn(ctx);
    if (!config) return std::unexpected(config.error());
    create::FoundLink link = create::linkedApp(ctx);
    if (!link.ID.empty()) {
        auto [again, rest] = commands::takeBool(args, {"--new"});
        if (!again) {
            return fail(
                format("this folder is already linked to %s (vesk unlink, or vesk init --new)",
                       printable(link.Name).c_str()));
        }
    }
    std::filesystem::path cwd = ctx.platform.workingDir().value_or(std::filesystem::path());
    auto scan = pack::Scan(pathText(cwd));
    if (!scan) return std::unexpected(scan.error());
    auto created = create::setup(ctx, *config, cwd, scan->Files);
    if (!created) return std::unexpected(created.error());
    if (created->failed) return std::unexpected(*created->failed);
    ctx.io.out << "Deploy it with: vesk deploy\n";
    return {};
}

}  // namespace vesk::upload
