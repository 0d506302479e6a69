#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "pack/letter_case.hpp"
#include "pack/wildcard.hpp"

namespace vesk::pack {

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
    explicit ignore(std::vector<std::string> patterns, std::vector<IgnoreLine> lines = {},
                    LetterCase letters = kNameCase);

    const std::vector<std::string>& patterns() const { return patterns_; }
    const std::vector<IgnoreLine>& lines() const { return lines_; }
    bool empty() const { return patterns_.empty(); }

    // Whether some pattern leaves out the entry at `rel` ("/"-separated, below the scanned folder).
    // A pattern ending in "/" applies to folders only; one holding a "/" is tried on the whole
    // path, any other on the last component.
    bool match(std::string_view rel, bool dir) const;

    // The pattern that decides for the entry, as git tells it: the last one that matches.
    std::optional<std::size_t> rule(std::string_view rel, bool dir) const;

  private:
    // The latest pattern of one text for any entry, and for folders only ("x/"), as index + 1.
    struct Latest {
        std::size_t any = 0;
        std::size_t folders = 0;
    };
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept {
            return std::hash<std::string_view>{}(s);
        }
    };
    using Literals = std::unordered_map<std::string, Latest, TextHash, std::equal_to<>>;
    // One distinct pattern that is tried in turn, with its latest place in the file.
    struct Form {
        Wildcard wildcard;
        bool folderOnly = false;
        bool anchored = false;
        std::size_t last = 0;
    };

    std::size_t latestLiteral(std::string_view rel, std::string_view base, bool dir) const;

    std::vector<std::string> patterns_;
    std::vector<IgnoreLine> lines_;
    LetterCase letters_ = kNameCase;
    // Patterns without wildcards, looked up by the name or the path they match (in lower case
    // where case is ignored; then only ASCII ones, which fold the simple way).
    Literals names_, paths_;
    // Where case is ignored, the same again, tried in turn on names beyond ASCII.
    std::vector<Form> foldedLiterals_;
    // The other patterns, each text once, the latest in the file first; malformed ones are gone.
    std::vector<Form> forms_;
};

// The patterns of `root`/.gitignore; none when it cannot be read. Comments, blank lines and
// "!" lines are dropped, a leading "**/" is removed once, and reading stops at a line of 64 KiB
// or more.
ignore readIgnore(const std::string& root);

}  // namespace vesk::pack
