#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/letter_case.hpp"

namespace vesk::scan {

// A shell-style pattern, checked once, for matching whole "/"-separated texts with the rules of
// Go's path.Match: "*" is any run without "/", "?" one character other than "/", "[...]" a class
// (ranges, "^" negates), "\" quotes the next character, "**" is nothing special. With
// LetterCase::Ignore a character also matches its other letter case, in a class too: "*.PEM"
// matches "key.pem" and "[A-C]" matches "b".
class Wildcard {
  public:
    // The pattern ready to match; none when it is malformed, as such a pattern matches nothing.
    static std::optional<Wildcard> compile(std::string_view pattern);

    // Whether the pattern matches the whole of `text`. The pattern was checked when compiled, so
    // a mismatch ends the matching there: a text costs at most its own length for each star,
    // whatever the pattern's length.
    bool match(std::string_view text, os::LetterCase letters) const;

    // Whether the pattern holds no "*", "?", class or escape: it then matches its own text alone,
    // byte for byte (or, with LetterCase::Ignore, character for character without regard to case).
    bool literal() const { return prefix_ == pattern_.size(); }
    const std::string& text() const { return pattern_; }
    // The bytes at the start, and at the end, that stand for themselves: a text that matches holds
    // them there, byte for byte (character for character, whatever the case, with
    // LetterCase::Ignore).
    std::string_view prefix() const { return std::string_view(pattern_).substr(0, prefix_); }
    std::string_view suffix() const {
        return std::string_view(pattern_).substr(pattern_.size() - suffix_);
    }

  private:
    // The pattern's pieces: a run of stars (possibly none) and the characters up to the next.
    struct Chunk {
        bool star = false;
        std::size_t begin = 0, size = 0;  // within pattern_; offsets survive a move of the text
        std::size_t width = 0;            // characters it takes from a text, at least a byte each
    };

    std::string pattern_;
    std::vector<Chunk> chunks_;
    std::size_t shortest_ = 0;  // the fewest bytes a matching text has
    // Bytes at either end that stand for themselves (no wildcard, class or escape): a text that
    // matches exactly begins and ends with them.
    std::size_t prefix_ = 0, suffix_ = 0;
};

// The same for a pattern used once: no value when it is malformed.
std::optional<bool> wildcardMatch(std::string_view pattern, std::string_view text,
                                  os::LetterCase letters = os::LetterCase::Exact);

}  // namespace vesk::scan
