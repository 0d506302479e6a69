#pragma once

#include <filesystem>

#include "base/context.hpp"
#include "base/error.hpp"

namespace vesk::upload {

// Shows what `vesk deploy` would upload from `base`, without signing in, packing or sending
// anything: deploy's summary lines and the largest files and folders, or with `asJson` one
// document {"folder", "project", "files": [{"path", "size", "executable"}], "total_size",
// "left_out", "left_out_paths": [{"path", "rule"}], "gitignore_notes": [{"kind", "file", "line",
// "pattern"}], "unreadable": [{"path", "reason"}]}. Kept files that cannot be opened are marked,
// as they would stop a deploy. `fresh` is --new.
Status dryRun(Context& ctx, const std::filesystem::path& base, bool fresh, bool asJson);

}  // namespace vesk::upload
