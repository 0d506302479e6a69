#include "upload/target.hpp"

namespace vesk::upload {

Target deployTarget(Context& ctx, bool fresh) {
    Target target;
    target.cwd = ctx.platform.workingDir().value_or(std::filesystem::path());
    target.link = create::linkedApp(ctx);
    target.linked = !target.link.ID.empty() && !fresh;
    target.folder = target.linked ? std::filesystem::path(target.link.Folder) : target.cwd;
    return target;
}

}  // namespace vesk::upload
