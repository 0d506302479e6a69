#pragma once

#include <filesystem>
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

// The nearest link in the working folder or above it; all empty when there is none.
FoundLink linkedApp(Context& ctx);
// The nearest link in `folder` (absolute, without "." or "..") or above it.
FoundLink linkedApp(const std::filesystem::path& folder);
// Writes .vesk/project.json in the working folder.
Status writeLink(Context& ctx, const Link& link);
// Writes .vesk/project.json in `folder`.
Status writeLink(const std::filesystem::path& folder, const Link& link);
// Removes `folder`/.vesk/project.json, and .vesk too when nothing else is left in it.
Status removeLink(const std::string& folder);

}  // namespace vesk::create
