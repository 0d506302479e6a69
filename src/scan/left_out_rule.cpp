/*
 * Finds the rule that leaves a folder or file out and turns that rule into words. folderRule and
 * fileRule try the fixed names first and the .gitignore patterns last, so a fixed name wins even
 * where a pattern matches too. The rule they return holds just a kind and a pattern index, so
 * describe must be given the same name and the same ignore the rule was made with.
 */
#include "scan/left_out_rule.hpp"

#include <array>
#include <utility>

#include "base/quote.hpp"
#include "base/unicode.hpp"
#include "scan/skip.hpp"

namespace vesk::scan {
namespace {

// What each never-scanned folder holds, in a few words.
constexpr std::array<std::pair<std::string_view, std::string_view>, 23> kFolders = {{
    {".git", "version-control data, not part of the app"},
    {".hg", "version-control data, not part of the app"},
    {".svn", "version-control data, not part of the app"},
    {".vesk", "vesk's link to the project, kept on this computer"},
    {"node_modules", "a dependency folder the platform installs"},
    {"vendor", "a dependency folder the platform installs"},
    {".venv", "a Python environment the platform builds"},
    {"venv", "a Python environment the platform builds"},
    {"__pycache__", "compiled Python the platform makes anew"},
    {".pytest_cache", "a test tool's cache"},
    {".mypy_cache", "a type checker's cache"},
    {".tox", "a test tool's environments"},
    {".next", "build output the platform builds"},
    {".nuxt", "build output the platform builds"},
    {".svelte-kit", "build output the platform builds"},
    {".turbo", "a build cache"},
    {".cache", "a cache"},
    {".parcel-cache", "a build cache"},
    {".gradle", "a build tool's cache"},
    {"coverage", "test coverage reports"},
    {".idea", "editor settings"},
    {".vscode", "editor settings"},
    {".terraform", "an infrastructure tool's working data"},
}};

std::string_view folderWhy(std::string_view name) {
    // Matched without regard to case too, for systems whose names are.
    const std::string lower = toLower(name);
    // The table's names are all in lower case, so "Node_Modules" becomes "node_modules" and gets
    // the text of that entry.
    for (const auto& [folder, why] : kFolders) {
        if (folder == name || folder == lower) return why;
    }
    // The table has a text for each name in skippedDirs; this one serves a name added there but
    // not here.
    return "a folder the platform installs or builds";
}

// Only picks the words; skipFile has already decided. The order matters where two tests fit:
// ".env.log" is told as private, not as a log file. The views returned are of string literals, so
// they outlive `lower`.
std::string_view fileWhy(std::string_view name) {
    const std::string lower = toLower(name);
    const std::string_view n = lower;
    if (n == ".env" || n.starts_with(".env.")) return "private, never uploaded";
    if (n == ".ds_store" || n == "thumbs.db") return "desktop metadata, never uploaded";
    if (n.ends_with(".log")) return "a log file, never uploaded";
    if (n.ends_with(".pyc")) return "compiled Python, never uploaded";
    if (n.ends_with(".swp")) return "an editor's swap file, never uploaded";
    return "private, never uploaded";
}

// Uses rule rather than match, because the user is told which pattern decided, not just that one
// did.
std::optional<LeftOutRule> gitignoreRule(std::string_view rel, bool dir, const ignore& patterns) {
    auto index = patterns.rule(rel, dir);
    if (!index) return std::nullopt;
    return LeftOutRule{LeftOutRule::Kind::Gitignore, *index};
}

}  // namespace

std::optional<LeftOutRule> folderRule(std::string_view name, std::string_view rel,
                                      bool pythonEnvironment, const ignore& patterns) {
    if (skippedDirs.contains(name)) return LeftOutRule{LeftOutRule::Kind::KnownFolder};
    // An "env" folder without pyvenv.cfg may well be the app's own, so it goes on to the patterns.
    if (name == "env" && pythonEnvironment)
        return LeftOutRule{LeftOutRule::Kind::PythonEnvironment};
    // `true` lets patterns for folders only, such as "build/", apply.
    return gitignoreRule(rel, true, patterns);
}

std::optional<LeftOutRule> fileRule(std::string_view name, std::string_view rel,
                                    const ignore& patterns) {
    // A ".env" that .gitignore names as well is still reported as PrivateFile.
    if (skipFile(name)) return LeftOutRule{LeftOutRule::Kind::PrivateFile};
    return gitignoreRule(rel, false, patterns);
}

std::string describe(const LeftOutRule& rule, std::string_view name, const ignore& patterns) {
    switch (rule.kind) {
        case LeftOutRule::Kind::KnownFolder:
            return std::string(folderWhy(name));
        case LeftOutRule::Kind::PythonEnvironment:
            return "a Python environment the platform builds (it holds pyvenv.cfg)";
        case LeftOutRule::Kind::PrivateFile:
            return std::string(fileWhy(name));
        case LeftOutRule::Kind::Gitignore:
            break;
    }
    if (rule.pattern < patterns.lines().size()) {
        const IgnoreLine& line = patterns.lines()[rule.pattern];
        return "named by .gitignore line " + std::to_string(line.number) + ": " +
               printable(line.text);
    }
    // Reached for patterns given without lines. An index past the end, as from another folder's
    // ignore, makes at() throw.
    return "named by .gitignore: " + printable(patterns.patterns().at(rule.pattern));
}

}  // namespace vesk::scan
