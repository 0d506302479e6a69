/*
 * Picks out of a finished scan the nested .gitignore files and the pattern lines that git would
 * read differently, judging "**" from the line's text alone.
 */
#include "scan/git_notes.hpp"

namespace vesk::scan {

bool crossesFolders(std::string_view text) {
    if (text.find("/**/") != std::string_view::npos) return true;
    if (!text.starts_with("**/")) return false;
    text.remove_prefix(3);
    if (text.ends_with('/')) text.remove_suffix(1);
    return text.find('/') != std::string_view::npos;
}

std::vector<GitNote> gitNotes(const ScanResult& scan) {
    std::vector<GitNote> notes;
    for (const std::string& file : scan.NestedIgnores)
        notes.push_back({GitNote::Kind::NestedIgnore, file, 0, ""});
    for (const IgnoreLine& line : scan.Patterns.negations())
        notes.push_back({GitNote::Kind::Negation, ".gitignore", line.number, line.text});
    for (const IgnoreLine& line : scan.Patterns.lines()) {
        if (crossesFolders(line.text))
            notes.push_back({GitNote::Kind::CrossingStars, ".gitignore", line.number, line.text});
    }
    return notes;
}

}  // namespace vesk::scan
