#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/letter_case.hpp"
#include "scan/pattern_set.hpp"

namespace vesk::scan {

// Where a pattern came from: its line in the file and the line as written there.
struct IgnoreLine {
    std::size_t number = 0;
    std::string text;
};

// The patterns of a folder's own .gitignore, in file order. Made once and then only read, from
// the scan's threads at once.
class ignore {
  public:
    ignore() = default;
    // `lines` holds each pattern's line, or nothing for patterns that were not read from a file;
    // `letters` compares as git and the file system compare names on this system.
    // `negations` holds the "!" lines, which re-include nothing here.
    explicit ignore(std::vector<std::string> patterns, std::vector<IgnoreLine> lines = {},
                    os::LetterCase letters = os::kNameCase, std::vector<IgnoreLine> negations = {});

    const std::vector<std::string>& patterns() const { return patterns_; }
    const std::vector<IgnoreLine>& lines() const { return lines_; }
    // The "!" lines of the file, as written, which git would apply and this scan does not.
    const std::vector<IgnoreLine>& negations() const { return negations_; }
    bool empty() const { return patterns_.empty(); }

    // Whether some pattern leaves out the entry at `rel` ("/"-separated, below the scanned folder).
    // A pattern ending in "/" applies to folders only; one holding a "/" is tried on the whole
    // path, any other on the last component.
    bool match(std::string_view rel, bool dir) const;

    // The pattern that decides for the entry, as git tells it: the last one that matches.
    std::optional<std::size_t> rule(std::string_view rel, bool dir) const;

  private:
    std::vector<std::string> patterns_;
    std::vector<IgnoreLine> lines_;
    std::vector<IgnoreLine> negations_;
    // The patterns tried on an entry's name, and those (holding a "/") tried on its whole path.
    PatternSet names_{os::kNameCase}, paths_{os::kNameCase};
};

// The patterns of `root`/.gitignore; none when it cannot be read. Comments, blank lines and
// "!" lines are dropped, a leading "**/" is removed once, and reading stops at a line of 64 KiB
// or more.
ignore readIgnore(const std::string& root);

}  // namespace vesk::scan
