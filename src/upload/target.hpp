#pragma once

#include <filesystem>

#include "base/context.hpp"
#include "create/link_file.hpp"

namespace vesk::upload {

// Where a deploy takes its files from and which link it deploys to.
struct Target {
    std::filesystem::path cwd;  // empty when the working folder cannot be told
    create::FoundLink link;
    bool linked = false;           // a link was found and --new was not given
    std::filesystem::path folder;  // the link's folder when linked (it may lie above), else cwd
};

// The target of a deploy run here; `fresh` is --new, which sets the link aside.
Target deployTarget(Context& ctx, bool fresh);

}  // namespace vesk::upload
