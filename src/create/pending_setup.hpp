#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "base/error.hpp"
#include "create/analysis.hpp"

// What a setup cut short (Ctrl-D at a question, a refused request, a killed run) has still to
// do once its project is made and linked. It is kept in a file of its own beside the link, so
// that the link file keeps the two keys every build reads, and it holds what the remaining
// questions need of the analysis, which the service is not asked for again.
namespace vesk::create {

struct PendingSetup {
    std::string ID;    // the project it belongs to: a link that names another one drops it
    std::string Name;  // used in messages
    bool env = true;   // the .env import and the needed settings
    bool database = true;
    Analysis analysis;  // only the needed settings and the database part are kept
};

// The pending setup of the project `id` in `folder`; none when there is none, or it is another
// project's or cannot be read.
std::optional<PendingSetup> readPendingSetup(const std::filesystem::path& folder,
                                             const std::string& id);
// Records what is left; with nothing left, the record goes.
Status writePendingSetup(const std::filesystem::path& folder, const PendingSetup& pending);
void removePendingSetup(const std::filesystem::path& folder);

// "the .env import and the database question", as the steps left are named to the user.
std::string stepsLeft(const PendingSetup& pending);

}  // namespace vesk::create
