#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pack/letter_case.hpp"

namespace vesk::pack {

// Where a pattern came from: its line in the file and the line as written there.
struct IgnoreLine {
    std::size_t number = 0;
    std::string text;
};

// The patterns of a folder's own .gitignore, in file order.
struct ignore {
    std::vector<std::string> patterns;
    // For each pattern, its line; empty for patterns that were not read from a file.
    std::vector<IgnoreLine> lines;
    // As git and the file system compare names on this system.
    LetterCase letters = kNameCase;

    // Whether some pattern leaves out the entry at `rel` ("/"-separated, below the scanned folder).
    // A pattern ending in "/" applies to folders only; one holding a "/" is tried on the whole
    // path, any other on the last component.
    bool match(std::string_view rel, bool dir) const;

    // The pattern that decides for the entry, as git tells it: the last one that matches. Only
    // asked for what is shown to the user, so the scan's `match` can stop at the first.
    std::optional<std::size_t> rule(std::string_view rel, bool dir) const;
};

// The patterns of `root`/.gitignore; none when it cannot be read. Comments, blank lines and
// "!" lines are dropped, a leading "**/" is removed once, and reading stops at a line of 64 KiB
// or more.
ignore readIgnore(const std::string& root);

}  // namespace vesk::pack
