#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/apps.hpp"
#include "api/config.hpp"
#include "base/context.hpp"
#include "base/error.hpp"
#include "create/pending_setup.hpp"
#include "scan/file_list.hpp"

// Turning a folder into a project: the analysis, a few questions, the creation, the link, the
// folder's variables and the database.
namespace vesk::create {

struct StackChoice {
    std::string_view slug;   // what is sent as the project's kind
    std::string_view label;  // what the user sees
};

// The kinds offered when the service could not tell (or the user declined what it told).
inline constexpr std::array<StackChoice, 11> stacks{{
    {"static", "Static site (HTML, CSS, JavaScript)"},
    {"node", "Node.js (Express, Next.js, …)"},
    {"react", "React (Vite, Create React App)"},
    {"vue", "Vue"},
    {"nestjs", "NestJS"},
    {"laravel", "Laravel"},
    {"php", "PHP"},
    {"python", "Python (Flask, Django, FastAPI, Streamlit…)"},
    {"go", "Go"},
    {"ruby", "Ruby"},
    {"docker", "A Dockerfile I wrote"},
}};

// Whether a project name has the one shape the service takes: 1-63 of a-z, 0-9 and "-", no "-"
// at either end. Checked by hand, in one pass, whatever the length of what was typed.
bool namePattern(std::string_view name);

// A project-name candidate made from any text; after it a name can fail namePattern only by
// being empty.
std::string slug(std::string_view text);

// What setup leaves behind. A project is created and linked; when the variables or the database
// step then failed, `failed` holds that error and the caller stops (the project stays).
struct Created {
    api::App app;
    std::optional<Error> failed;
};

// Sets the folder at `root` up as a new project on the service and links it there. An error
// means no project was made, or it was made but its link could not be written. The steps after
// the link are recorded until done, so that `again` ("vesk deploy", "vesk init"), run later in
// the folder, asks what a cut-short setup left unasked; errors after the creation say so.
Result<Created> setup(Context& ctx, api::Config& config, const std::filesystem::path& root,
                      const scan::FileList& files, std::string_view again);

// Asks, at a console, what the setup of `app` left unasked when it was cut short.
Status finishSetup(Context& ctx, api::Config& config, const std::filesystem::path& root,
                   const api::App& app, PendingSetup pending, std::string_view again);

// The line that tells, where nothing can be asked, what a cut-short setup left undone.
std::string unfinishedLine(const PendingSetup& pending);

}  // namespace vesk::create
