#include "upload/target.hpp"

#include "base/platform.hpp"

namespace vesk::upload {

Target deployTarget(Context& ctx, bool fresh) {
    Target target;
    target.cwd = ctx.platform.workingDir().value_or(std::filesystem::path());
    target.link = create::linkedApp(ctx);
    target.linked = !target.link.ID.empty() && !fresh;
    target.folder = target.linked ? utf8Path(target.link.Folder) : target.cwd;
    return target;
}

}  // namespace vesk::upload
