#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "api/apps.hpp"
#include "api/config.hpp"
#include "base/context.hpp"
#include "base/error.hpp"
#include "commands/flags.hpp"
#include "create/link_file.hpp"

namespace vesk::upload {

// The folder that deploy and init work in, as the working folder is otherwise: the one word of
// `words`, from the working folder when it is relative, or the working folder itself (empty
// when that cannot be told). A word that names no folder is an error.
Result<std::filesystem::path> chosenFolder(Context& ctx, const commands::Args& words);

// Where a deploy takes its files from and which link it deploys to.
struct Target {
    std::filesystem::path base;  // the chosen folder; empty when it cannot be told
    create::FoundLink link;
    bool linked = false;           // a link was found and --new was not given
    std::filesystem::path folder;  // the link's folder when linked (it may lie above), else base
    // A damaged link file that a new project's link would replace, or that stands where the
    // user most likely meant a link to be: in base or above it, with no usable link nearer.
    std::optional<create::DamagedLink> damaged;
};

// The target of a deploy of `base`; `fresh` is --new, which sets the link aside.
Target deployTarget(Context& ctx, const std::filesystem::path& base, bool fresh);

// The linked project as the service knows it now; one that is gone says how to start over.
Result<api::App> linkedProject(Context& ctx, api::Config& config, const create::FoundLink& link);

// Deploy and init set a new project up only where no damaged link file would be lost by it.
Status refuseDamagedLink(const Target& target);

// Refuses to make a project of the user's home folder or of a file system's root, which a run
// in the wrong folder would otherwise scan whole: private keys and all, or the whole disk.
// `command` ("deploy", "init") is named in what to run instead. An empty folder is let through.
Status refuseHomeOrRoot(Context& ctx, const std::filesystem::path& folder,
                        std::string_view command);
// The same for the folder a deploy would scan: a linked folder deploys wherever it lies.
Status refuseHomeOrRoot(Context& ctx, const Target& target);

}  // namespace vesk::upload
