/*
 * Decides from a bare name, matched with exact letter case, whether a file is left out; only the
 * existence test touches the disk.
 */
#include "pack/skip.hpp"

#include <filesystem>
#include <system_error>

namespace vesk::pack {

const std::unordered_set<std::string_view> skippedDirs = {
    ".git",    ".hg",      ".svn",        ".vesk",         "node_modules", "vendor",
    ".venv",   "venv",     "__pycache__", ".pytest_cache", ".mypy_cache",  ".tox",
    ".next",   ".nuxt",    ".svelte-kit", ".turbo",        ".cache",       ".parcel-cache",
    ".gradle", "coverage", ".idea",       ".vscode",       ".terraform",
};

const std::unordered_set<std::string_view> envExamples = {
    ".env.example", ".env.sample", ".env.template", ".env.dist", "example.env",
};

bool skipFile(std::string_view name) {
    // Must come first: the ".env." prefix test below would otherwise skip ".env.example" too.
    if (envExamples.contains(name)) return false;
    if (name == ".env" || name.starts_with(".env.")) return true;
    if (name == ".DS_Store" || name == "Thumbs.db") return true;
    return name.ends_with(".log") || name.ends_with(".pyc") || name.ends_with(".swp");
}

bool exists(const std::string& path) {
    std::error_code ec;
    auto type = std::filesystem::status(path, ec).type();
    // Links are followed, so a dangling one counts as absent, as does a path whose status cannot
    // be read.
    return !ec && type != std::filesystem::file_type::not_found &&
           type != std::filesystem::file_type::none;
}

}  // namespace vesk::pack
