/*
 * Holds the fixed names that are left out of a scan and the tests on them. Where letter case is
 * ignored, a name is put in lower case first and then compared with lower-case names, so each rule
 * is written once for both ways.
 */
#include "scan/skip.hpp"

#include <filesystem>
#include <system_error>

#include "base/platform.hpp"
#include "base/unicode.hpp"

namespace vesk::scan {

// Names added here must be in lower case, or skippedDir cannot find them when case is ignored.
// Each also needs its text in kFolders in left_out_rule.cpp.
const std::unordered_set<std::string_view> skippedDirs = {
    ".git",    ".hg",      ".svn",        ".vesk",         "node_modules", "vendor",
    ".venv",   "venv",     "__pycache__", ".pytest_cache", ".mypy_cache",  ".tox",
    ".next",   ".nuxt",    ".svelte-kit", ".turbo",        ".cache",       ".parcel-cache",
    ".gradle", "coverage", ".idea",       ".vscode",       ".terraform",
};

const std::unordered_set<std::string_view> envExamples = {
    ".env.example", ".env.sample", ".env.template", ".env.dist", "example.env",
};

namespace {

// The rules on a name as it stands, or on its lower case (`lowered`) when letter case does not
// count: the fixed names other than .DS_Store and Thumbs.db are all in lower case.
bool skipName(std::string_view name, bool lowered) {
    // Must come first: ".env.example" also starts with ".env." and would be left out by the next
    // test.
    if (envExamples.contains(name)) return false;
    if (name == ".env" || name.starts_with(".env.")) return true;
    if (lowered ? name == ".ds_store" || name == "thumbs.db"
                : name == ".DS_Store" || name == "Thumbs.db") {
        return true;
    }
    // "app.LOG" is left out only when its lower case is tested.
    return name.ends_with(".log") || name.ends_with(".pyc") || name.ends_with(".swp");
}

}  // namespace

bool skippedDir(std::string_view name, os::LetterCase letters) {
    if (letters == os::LetterCase::Exact) return skippedDirs.contains(name);
    return skippedDirs.contains(toLower(name));
}

bool sameName(std::string_view a, std::string_view b, os::LetterCase letters) {
    return letters == os::LetterCase::Exact ? a == b : equalFold(a, b);
}

bool skipFile(std::string_view name, os::LetterCase letters) {
    if (letters == os::LetterCase::Exact) return skipName(name, false);
    return skipName(toLower(name), true);
}

// A status that cannot be read counts as absent. Links are followed, so one whose target is gone
// does not exist either.
bool exists(const std::string& path) {
    std::error_code ec;
    auto type = std::filesystem::status(utf8Path(path), ec).type();
    return !ec && type != std::filesystem::file_type::not_found &&
           type != std::filesystem::file_type::none;
}

}  // namespace vesk::scan
