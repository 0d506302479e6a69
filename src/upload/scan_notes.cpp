/*
 * Turns what a scan noticed into text for the user: places where git would read ignore rules
 * otherwise, and kept files that cannot be opened. The notes are gathered in one pass and written
 * in a fixed order of kinds, whatever order they came in. Unreadable files come out either as a
 * line that lists names or as an error that names the first, and an empty list gives empty text or
 * success.
 */
#include "upload/scan_notes.hpp"

#include <cstddef>

#include "base/quote.hpp"

namespace vesk::upload {

namespace {

using Kind = scan::GitNote::Kind;

std::string lineOf(const scan::GitNote& note) {
    return shownName(note.file) + " line " + std::to_string(note.line) + ", " +
           printable(note.pattern);
}

std::string more(std::size_t others) {
    return others == 0 ? "" : " and " + std::to_string(others) + " more";
}

}  // namespace

std::string noteLines(const std::vector<scan::GitNote>& notes) {
    // Both arrays are indexed by the numeric value of a note's kind, so a kind must lie from 0 to
    // 2. A further kind needs larger arrays and a block of its own below.
    const scan::GitNote* first[3] = {};
    std::size_t count[3] = {};
    for (const scan::GitNote& note : notes) {
        const auto kind = static_cast<std::size_t>(note.kind);
        // The pointer refers into `notes`, which outlives it here, so no note is copied.
        if (count[kind]++ == 0) first[kind] = &note;
    }
    std::string out;
    if (const scan::GitNote* n = first[static_cast<std::size_t>(Kind::NestedIgnore)]) {
        // A kind with a first note has a count of at least 1, so this cannot wrap below zero.
        const std::size_t others = count[static_cast<std::size_t>(Kind::NestedIgnore)] - 1;
        out += shownName(n->file) + more(others) + (others == 0 ? " is" : " are") +
               " not read: vesk reads only this folder's own .gitignore.\n";
    }
    if (const scan::GitNote* n = first[static_cast<std::size_t>(Kind::Negation)]) {
        const std::size_t others = count[static_cast<std::size_t>(Kind::Negation)] - 1;
        out += lineOf(*n) + (others == 0 ? ", brings" : "," + more(others) + " bring") +
               " nothing back: vesk applies no ! lines.\n";
    }
    if (const scan::GitNote* n = first[static_cast<std::size_t>(Kind::CrossingStars)]) {
        const std::size_t others = count[static_cast<std::size_t>(Kind::CrossingStars)] - 1;
        out += lineOf(*n) + (others == 0 ? "" : "," + more(others)) +
               ": vesk's ** does not span folders as git's does.\n";
    }
    return out;
}

std::string unreadableLine(const std::vector<scan::UnreadableFile>& files) {
    constexpr std::size_t kShown = 8;
    if (files.empty()) return "";
    std::string out = "Cannot be read (the deploy would stop): ";
    for (std::size_t i = 0; i < files.size() && i < kShown; ++i) {
        if (i > 0) out += ", ";
        out += shownName(files[i].path);
    }
    // With 10 files, eight are named and the line ends in ", and 2 more".
    if (files.size() > kShown) out += ", and " + std::to_string(files.size() - kShown) + " more";
    return out + "\n";
}

Status allReadable(const std::vector<scan::UnreadableFile>& files) {
    if (files.empty()) return {};
    const scan::UnreadableFile& first = files.front();
    const std::string named = "cannot read " + shownName(first.path) + " (" + first.reason + ")";
    if (files.size() == 1) return fail(named + ": make it readable, or leave it out in .gitignore");
    return fail(named + " and " + std::to_string(files.size() - 1) +
                " more file(s): make them readable, or leave them out in .gitignore");
}

}  // namespace vesk::upload
