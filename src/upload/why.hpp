#pragma once

#include <filesystem>

#include "base/context.hpp"
#include "base/error.hpp"
#include "commands/flags.hpp"

namespace vesk::upload {

// Tells for each path, relative to `folder` (the folder a deploy would upload), whether the scan
// would upload it and, if not, the rule that leaves it out: a name that is never uploaded, a
// .gitignore line, or a left-out folder above it. Paths that are not in the folder are named
// in the error, after the others have been answered.
Status explainPaths(Context& ctx, const std::filesystem::path& folder, const commands::Args& paths);

}  // namespace vesk::upload
