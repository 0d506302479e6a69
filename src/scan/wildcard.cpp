#include "scan/wildcard.hpp"

#include "base/unicode.hpp"

namespace vesk::scan {
namespace {

// Characters are compared as code points; invalid UTF-8 reads as U+FFFD, one byte wide.
Rune nextRune(std::string_view s) {
    auto byte = static_cast<unsigned char>(s[0]);
    if (byte < 0x80) return {byte, 1};
    return decodeRune(s, 0);
}

bool invalid(const Rune& r) {
    return r.value == 0xFFFD && r.width == 1;
}

// The length of the next chunk: the characters up to the next star outside a class.
std::size_t chunkLength(std::string_view pattern) {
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
    return i;
}

// One end of a class range, possibly escaped; false when the class is malformed there.
bool classChar(std::string_view& chunk, char32_t& out) {
    if (chunk.empty() || chunk[0] == '-' || chunk[0] == ']') return false;
    if (chunk[0] == '\\') {
        chunk.remove_prefix(1);
        if (chunk.empty()) return false;
    }
    Rune r = nextRune(chunk);
    if (invalid(r)) return false;
    out = r.value;
    chunk.remove_prefix(r.width);
    return !chunk.empty();
}

// The characters `chunk` takes from a text; none when it is malformed. Every character is read,
// so that a pattern is malformed whatever text it would meet.
std::optional<std::size_t> chunkWidth(std::string_view chunk) {
    std::size_t width = 0;
    while (!chunk.empty()) {
        ++width;
        switch (chunk[0]) {
            case '[': {
                chunk.remove_prefix(1);
                if (!chunk.empty() && chunk[0] == '^') chunk.remove_prefix(1);
                for (int ranges = 0;; ++ranges) {
                    if (!chunk.empty() && chunk[0] == ']' && ranges > 0) {
                        chunk.remove_prefix(1);
                        break;
                    }
                    char32_t end = 0;
                    if (!classChar(chunk, end)) return std::nullopt;
                    if (chunk[0] == '-') {
                        chunk.remove_prefix(1);
                        if (!classChar(chunk, end)) return std::nullopt;
                    }
                }
                break;
            }
            case '?':
                chunk.remove_prefix(1);
                break;
            case '\\':
                chunk.remove_prefix(1);
                if (chunk.empty()) return std::nullopt;
                [[fallthrough]];
            default:
                chunk.remove_prefix(nextRune(chunk).width);
                break;
        }
    }
    return width;
}

// One end of a class range in a pattern known to be well formed.
char32_t rangeEnd(std::string_view& chunk) {
    if (chunk[0] == '\\') chunk.remove_prefix(1);
    Rune r = nextRune(chunk);
    chunk.remove_prefix(r.width);
    return r.value;
}

// One literal character of the pattern against the start of `s`, both taken off. Without regard
// to letter case whole characters are compared; bytes that are not UTF-8 only to themselves.
bool sameCharacter(std::string_view& chunk, std::string_view& s, os::LetterCase letters) {
    if (letters == os::LetterCase::Exact ||
        (static_cast<unsigned char>(chunk[0]) < 0x80 && static_cast<unsigned char>(s[0]) < 0x80)) {
        bool same = chunk[0] == s[0] ||
                    (letters == os::LetterCase::Ignore &&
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
bool inRange(char32_t r, char32_t lo, char32_t hi, os::LetterCase letters) {
    if (lo <= r && r <= hi) return true;
    if (letters == os::LetterCase::Exact) return false;
    char32_t lower = toLower(r), upper = toUpper(r);
    return (lo <= lower && lower <= hi) || (lo <= upper && upper <= hi);
}

// Whether the well-formed `chunk` matches at the start of `s`; on a match, `s` keeps what follows.
bool matchChunk(std::string_view chunk, std::string_view& s, os::LetterCase letters) {
    while (!chunk.empty()) {
        if (s.empty()) return false;
        switch (chunk[0]) {
            case '[': {
                Rune rune = nextRune(s);
                s.remove_prefix(rune.width);
                chunk.remove_prefix(1);
                const bool negated = chunk[0] == '^';
                if (negated) chunk.remove_prefix(1);
                bool matched = false;
                // A well-formed class holds a range before its "]".
                do {
                    char32_t lo = rangeEnd(chunk), hi = lo;
                    if (chunk[0] == '-') {
                        chunk.remove_prefix(1);
                        hi = rangeEnd(chunk);
                    }
                    if (!matched && inRange(rune.value, lo, hi, letters)) matched = true;
                } while (chunk[0] != ']');
                chunk.remove_prefix(1);
                if (matched == negated) return false;
                break;
            }
            case '?':
                if (s[0] == '/') return false;
                s.remove_prefix(nextRune(s).width);
                chunk.remove_prefix(1);
                break;
            case '\\':
                chunk.remove_prefix(1);
                [[fallthrough]];
            default:
                if (!sameCharacter(chunk, s, letters)) return false;
                break;
        }
    }
    return true;
}

// Whether a byte of a pattern may stand for something other than itself.
bool special(char ch) {
    return ch == '*' || ch == '?' || ch == '[' || ch == ']' || ch == '\\';
}

}  // namespace

std::optional<Wildcard> Wildcard::compile(std::string_view pattern) {
    Wildcard w;
    w.pattern_ = pattern;
    std::size_t at = 0;
    while (at < pattern.size()) {
        Chunk c;
        while (at < pattern.size() && pattern[at] == '*') {
            ++at;
            c.star = true;
        }
        c.begin = at;
        c.size = chunkLength(pattern.substr(at));
        auto width = chunkWidth(pattern.substr(c.begin, c.size));
        if (!width) return std::nullopt;
        c.width = *width;
        w.shortest_ += c.width;
        w.chunks_.push_back(c);
        at += c.size;
    }
    while (w.prefix_ < pattern.size() && !special(pattern[w.prefix_])) ++w.prefix_;
    while (w.suffix_ < pattern.size() && !special(pattern[pattern.size() - 1 - w.suffix_]))
        ++w.suffix_;
    return w;
}

bool Wildcard::match(std::string_view name, os::LetterCase letters) const {
    if (name.size() < shortest_) return false;
    // Bytes that stand for themselves compare as bytes when letter case counts.
    const std::string_view pattern(pattern_);
    if (letters == os::LetterCase::Exact &&
        (!name.starts_with(prefix()) || !name.ends_with(suffix()))) {
        return false;
    }
    for (std::size_t k = 0; k < chunks_.size(); ++k) {
        const Chunk& c = chunks_[k];
        const bool last = k + 1 == chunks_.size();
        const std::string_view chunk = pattern.substr(c.begin, c.size);
        if (c.star && chunk.empty()) return name.find('/') == std::string_view::npos;

        std::string_view t = name;
        // The last chunk must use up the text; otherwise a later star may still match.
        if (name.size() >= c.width && matchChunk(chunk, t, letters) && (t.empty() || !last)) {
            name = t;
            continue;
        }
        if (!c.star) return false;
        // The earliest place where the chunk matches leaves the most for the chunks after it.
        bool advanced = false;
        for (std::size_t i = 0; i < name.size() && name[i] != '/'; ++i) {
            if (name.size() - (i + 1) < c.width) break;
            t = name.substr(i + 1);
            if (matchChunk(chunk, t, letters)) {
                if (last && !t.empty()) continue;
                name = t;
                advanced = true;
                break;
            }
        }
        if (!advanced) return false;
    }
    return name.empty();
}

std::optional<bool> wildcardMatch(std::string_view pattern, std::string_view text,
                                  os::LetterCase letters) {
    auto w = Wildcard::compile(pattern);
    if (!w) return std::nullopt;
    return w->match(text, letters);
}

}  // namespace vesk::scan
