#include "pack/wildcard.hpp"

#include "base/unicode.hpp"

namespace vesk::pack {
namespace {

// Characters are compared as code points; invalid UTF-8 reads as U+FFFD, one byte wide.
Rune nextRune(std::string_view s) {
    auto byte = static_cast<unsigned char>(s[0]);
    if (byte < 0x80) return {byte, 1};
    return decodeRune(s, 0);
}

// Splits off the leading stars and the chunk up to the next star outside a class.
struct Chunk {
    bool star = false;
    std::string_view chunk;
    std::string_view rest;
};

Chunk scanChunk(std::string_view pattern) {
    Chunk c;
    while (!pattern.empty() && pattern[0] == '*') {
        pattern.remove_prefix(1);
        c.star = true;
    }
    bool inRange = false;
    std::size_t i = 0;
    for (; i < pattern.size(); ++i) {
        char ch = pattern[i];
        if (ch == '\\') {
            if (i + 1 < pattern.size()) ++i;
        } else if (ch == '[') {
            inRange = true;
        } else if (ch == ']') {
            inRange = false;
        } else if (ch == '*' && !inRange) {
            break;
        }
    }
    c.chunk = pattern.substr(0, i);
    c.rest = pattern.substr(i);
    return c;
}

// One end of a class range, possibly escaped; false when the class is malformed there.
bool classChar(std::string_view& chunk, char32_t& out) {
    if (chunk.empty() || chunk[0] == '-' || chunk[0] == ']') return false;
    if (chunk[0] == '\\') {
        chunk.remove_prefix(1);
        if (chunk.empty()) return false;
    }
    Rune r = nextRune(chunk);
    if (r.value == 0xFFFD && r.width == 1) return false;
    out = r.value;
    chunk.remove_prefix(r.width);
    return !chunk.empty();
}

enum class Outcome { Match, NoMatch, Malformed };

bool invalid(const Rune& r) {
    return r.value == 0xFFFD && r.width == 1;
}

// One literal character of the pattern against the start of `s`, both taken off. Without regard
// to letter case whole characters are compared; bytes that are not UTF-8 only to themselves.
bool sameCharacter(std::string_view& chunk, std::string_view& s, LetterCase letters) {
    if (letters == LetterCase::Exact ||
        (static_cast<unsigned char>(chunk[0]) < 0x80 && static_cast<unsigned char>(s[0]) < 0x80)) {
        bool same = chunk[0] == s[0] ||
                    (letters == LetterCase::Ignore &&
                     equalFold(static_cast<char32_t>(chunk[0]), static_cast<char32_t>(s[0])));
        chunk.remove_prefix(1);
        s.remove_prefix(1);
        return same;
    }
    Rune p = nextRune(chunk), t = nextRune(s);
    bool same = invalid(p) || invalid(t) ? chunk[0] == s[0] : equalFold(p.value, t.value);
    chunk.remove_prefix(p.width);
    s.remove_prefix(t.width);
    return same;
}

// Whether `r`, or with LetterCase::Ignore its lower or upper case, lies in [lo, hi].
bool inRange(char32_t r, char32_t lo, char32_t hi, LetterCase letters) {
    if (lo <= r && r <= hi) return true;
    if (letters == LetterCase::Exact) return false;
    char32_t lower = toLower(r), upper = toUpper(r);
    return (lo <= lower && lower <= hi) || (lo <= upper && upper <= hi);
}

// Matches `chunk` at the start of `s`, leaving in `s` what follows. After a mismatch the rest of
// the chunk is still read, so that a malformed pattern is always recognised as one.
Outcome matchChunk(std::string_view chunk, std::string_view& s, LetterCase letters) {
    bool failed = false;
    while (!chunk.empty()) {
        if (!failed && s.empty()) failed = true;
        switch (chunk[0]) {
            case '[': {
                char32_t r = 0;
                if (!failed) {
                    Rune rune = nextRune(s);
                    r = rune.value;
                    s.remove_prefix(rune.width);
                }
                chunk.remove_prefix(1);
                bool negated = false;
                if (!chunk.empty() && chunk[0] == '^') {
                    negated = true;
                    chunk.remove_prefix(1);
                }
                bool matched = false;
                int ranges = 0;
                for (;;) {
                    if (!chunk.empty() && chunk[0] == ']' && ranges > 0) {
                        chunk.remove_prefix(1);
                        break;
                    }
                    char32_t lo = 0, hi = 0;
                    if (!classChar(chunk, lo)) return Outcome::Malformed;
                    hi = lo;
                    if (chunk[0] == '-') {
                        chunk.remove_prefix(1);
                        if (!classChar(chunk, hi)) return Outcome::Malformed;
                    }
                    if (inRange(r, lo, hi, letters)) matched = true;
                    ++ranges;
                }
                if (matched == negated) failed = true;
                break;
            }
            case '?':
                if (!failed) {
                    if (s[0] == '/') failed = true;
                    s.remove_prefix(nextRune(s).width);
                }
                chunk.remove_prefix(1);
                break;
            case '\\':
                chunk.remove_prefix(1);
                if (chunk.empty()) return Outcome::Malformed;
                [[fallthrough]];
            default:
                if (!failed) {
                    if (!sameCharacter(chunk, s, letters)) failed = true;
                } else {
                    chunk.remove_prefix(1);
                }
                break;
        }
    }
    return failed ? Outcome::NoMatch : Outcome::Match;
}

}  // namespace

std::optional<bool> wildcardMatch(std::string_view pattern, std::string_view name,
                                  LetterCase letters) {
    while (!pattern.empty()) {
        Chunk c = scanChunk(pattern);
        pattern = c.rest;
        if (c.star && c.chunk.empty()) return name.find('/') == std::string_view::npos;

        std::string_view t = name;
        Outcome o = matchChunk(c.chunk, t, letters);
        // The last chunk must use up the text; otherwise a later star may still match.
        if (o == Outcome::Match && (t.empty() || !pattern.empty())) {
            name = t;
            continue;
        }
        if (o == Outcome::Malformed) return std::nullopt;
        if (c.star) {
            bool advanced = false;
            for (std::size_t i = 0; i < name.size() && name[i] != '/'; ++i) {
                t = name.substr(i + 1);
                o = matchChunk(c.chunk, t, letters);
                if (o == Outcome::Match) {
                    if (pattern.empty() && !t.empty()) continue;
                    name = t;
                    advanced = true;
                    break;
                }
                if (o == Outcome::Malformed) return std::nullopt;
            }
            if (advanced) continue;
        }
        // No match; the rest of the pattern must still be well formed.
        while (!pattern.empty()) {
            Chunk rest = scanChunk(pattern);
            pattern = rest.rest;
            std::string_view empty;
            if (matchChunk(rest.chunk, empty, letters) == Outcome::Malformed) return std::nullopt;
        }
        return false;
    }
    return name.empty();
}

}  // namespace vesk::pack
