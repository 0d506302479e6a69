#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "base/context.hpp"
#include "base/error.hpp"

namespace vesk::create {

// The content of a folder's .vesk/project.json.
struct Link {
    std::string ID;
    std::string Name;
};

struct FoundLink {
    std::string ID;
    std::string Name;
    std::string Folder;  // the folder that holds .vesk
};

// A link file that is there but cannot be used: deploy and init stop at it rather than make a
// project over it, which would lose the id it was meant to keep.
struct DamagedLink {
    std::string File;  // the link file's path
    std::string Why;   // what is wrong with it, as in "it is not JSON"
};

// The nearest usable link in a folder or above it, and the damaged link file met before it, if
// any: the nearest one, in the folder itself or on the way up.
struct LinkLookup {
    FoundLink link;
    std::optional<DamagedLink> damaged;
};

// The nearest link in the working folder or above it; all empty when there is none.
FoundLink linkedApp(Context& ctx);
// The nearest link in `folder` (absolute, without "." or "..") or above it.
FoundLink linkedApp(const std::filesystem::path& folder);
// As linkedApp, telling also of a damaged link file on the way.
LinkLookup lookUpLink(const std::filesystem::path& folder);
// A damaged link file in `folder` itself.
std::optional<DamagedLink> damagedLinkIn(const std::filesystem::path& folder);
// The error that stops a deploy or init at a damaged link file.
Error damagedLinkError(const DamagedLink& damaged);
// Writes .vesk/project.json in the working folder.
Status writeLink(Context& ctx, const Link& link);
// Writes .vesk/project.json in `folder`.
Status writeLink(const std::filesystem::path& folder, const Link& link);
// Beside the link, what a setup cut short has still to do (see pending_setup.hpp); it goes with
// the link.
inline constexpr char8_t kPendingSetupName[] = u8"setup-pending.json";

// Writes `text` to `folder`/.vesk/`name` through a temporary file and a rename, making .vesk when
// it is not there.
Status writeInVesk(const std::filesystem::path& folder, const std::filesystem::path& name,
                   const std::string& text);
// Removes `folder`/.vesk/project.json, and .vesk too when nothing else is left in it.
Status removeLink(const std::string& folder);

}  // namespace vesk::create
