#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/unicode.hpp"

#include "scan/wildcard.hpp"

namespace vesk::scan {
namespace {

using os::LetterCase;

enum Expect { Yes, No, Bad };

// Expected outcomes are those of Go's path.Match (Bad: it reports ErrBadPattern).
struct Case {
    const char* pattern;
    const char* text;
    Expect expect;
};

const Case kCases[] = {
    {"abc", "abc", Yes},
    {"*", "abc", Yes},
    {"*c", "abc", Yes},
    {"a*", "a", Yes},
    {"a*", "abc", Yes},
    {"a*", "ab/c", No},
    {"a*/b", "abc/b", Yes},
    {"a*/b", "a/c/b", No},
    {"a*b*c*d*e*/f", "axbxcxdxe/f", Yes},
    {"a*b*c*d*e*/f", "axbxcxdxexxx/f", Yes},
    {"a*b*c*d*e*/f", "axbxcxdxe/xxx/f", No},
    {"a*b*c*d*e*/f", "axbxcxdxexxx/fff", No},
    {"a*b?c*x", "abxbbxdbxebxczzx", Yes},
    {"a*b?c*x", "abxbbxdbxebxczzy", No},
    {"ab[c]", "abc", Yes},
    {"ab[b-d]", "abc", Yes},
    {"ab[e-g]", "abc", No},
    {"ab[^c]", "abc", No},
    {"ab[^b-d]", "abc", No},
    {"ab[^e-g]", "abc", Yes},
    {"a\\*b", "a*b", Yes},
    {"a\\*b", "ab", No},
    {"a?b",
     "a\xe2\x98\xba"
     "b",
     Yes},
    {"a[^a]b",
     "a\xe2\x98\xba"
     "b",
     Yes},
    {"a???b",
     "a\xe2\x98\xba"
     "b",
     No},
    {"a[^a][^a][^a]b",
     "a\xe2\x98\xba"
     "b",
     No},
    {"[a-\xce\xb6]*", "\xce\xb1", Yes},
    {"*[a-\xce\xb6]", "A", No},
    {"a?b", "a/b", No},
    {"a*b", "a/b", No},
    {"[\\]a]", "]", Yes},
    {"[\\-]", "-", Yes},
    {"[x\\-]", "x", Yes},
    {"[x\\-]", "-", Yes},
    {"[x\\-]", "z", No},
    {"[\\-x]", "x", Yes},
    {"[\\-x]", "-", Yes},
    {"[\\-x]", "a", No},
    {"[]a]", "]", Bad},
    {"[-]", "-", Bad},
    {"[x-]", "x", Bad},
    {"[x-]", "-", Bad},
    {"[x-]", "z", Bad},
    {"[-x]", "x", Bad},
    {"[-x]", "-", Bad},
    {"[-x]", "a", Bad},
    {"\\", "a", Bad},
    {"[a-b-c]", "a", Bad},
    {"[", "a", Bad},
    {"[^", "a", Bad},
    {"[^bc", "a", Bad},
    {"a[", "a", Bad},
    {"a[", "ab", Bad},
    {"a[", "x", Bad},
    {"a/b[", "x", Bad},
    {"*x", "xxx", Yes},
    {"[abc", "b", Bad},
    {"a\\", "a", Bad},
    {"[a-", "a", Bad},
    {"[]", "a", Bad},
    {"[^]", "a", Bad},
    {"[^]a]", "b", Bad},
    {"[a\\", "a", Bad},
    {"*[", "x", Bad},
    {"*\\", "x", Bad},
    {"x*[", "xy", Bad},
    {"[z-a]", "m", No},
    {"[^z-a]", "m", Yes},
    {"[a-a]", "a", Yes},
    {"**", "abc", Yes},
    {"**", "a/b", No},
    {"**/x", "a/x", Yes},
    {"**/x", "a/b/x", No},
    {"*/*", "a/b", Yes},
    {"*/*", "a/b/c", No},
    {"a/**", "a/b", Yes},
    {"a/**", "a/b/c", No},
    {"?", "a", Yes},
    {"?", "/", No},
    {"?", "ab", No},
    {"?", "\xc3\xa9", Yes},
    {"??", "\xc3\xa9", No},
    {"?", "\xff", Yes},
    {"[^a]", "\xff", Yes},
    {"[\xff]", "\xff", Bad},
    {"", "", Yes},
    {"", "a", No},
    {"*", "", Yes},
    {"?", "", No},
    {"[a]", "", No},
    {"\\a", "a", Yes},
    {"\\[", "[", Yes},
    {"[\\a]", "a", Yes},
    {"[\\^]", "^", Yes},
    {"[^^]", "^", No},
    {"[^^]", "a", Yes},
    {"[a^]", "^", Yes},
    {"*.log", "debug.log", Yes},
    {"*.log", "x/debug.log", No},
    {"build", "build", Yes},
    {"logs/*.txt", "logs/a.txt", Yes},
    {"logs/*.txt", "logs/sub/a.txt", No},
    {"cache/*.bin", "cache/a.bin", Yes},
    {"cache/*.bin", "x/cache/a.bin", No},
    {"docs/build", "docs/build", Yes},
    {"a*",
     "a\xff"
     "b",
     Yes},
    {"a[", "a\xff", Bad},
    {"*?", "ab", Yes},
    {"*?", "a/", No},
    {"[a-c][d-f]", "be", Yes},
    {"[a-c][d-f]", "bg", No},
    {"*a*b", "xaxb/", No},
    {"*b", "ab/b", No},
    {"a*b*", "a/b", No},
    {"*a", "a", Yes},
    {"*[*]", "x*", Yes},
    {"[*]*", "*x", Yes},
    {"\\*", "*", Yes},
    {"\\?", "?", Yes},
    {"\\?", "a", No},
    {"[[]", "[", Yes},
    {"[]]", "]", Bad},
    {"[!a]", "b", No},
    {"[!a]", "!", Yes},
    {"a\\/b", "a/b", Yes},
    {"[/]", "/", Yes},
    {"[^/]", "/", No},
    {"a[/]b", "a/b", Yes},
    {"*.[ch]", "main.c", Yes},
    {"*.[ch]", "main.o", No},
    {"[A-Z]*", "Makefile", Yes},
    {"[A-Z]*", "makefile", No},
    {"x[", "y", Bad},
    {"x[a", "x", Bad},
    {"*x[a", "zx", Bad},
    {"a*[", "a", Bad},
    {"[[:alpha:]]", "a", No},
    {"[[:alpha:]]", "[:alpha:]]", No},
    // A star takes the earliest place where the chunk after it matches, byte by byte, even
    // inside a character: "?" then takes the whole character and nothing is left for the second.
    {"*?*?", "\xe2\x98\xba", No},
    {"*?*?", "ab", Yes},
    // Texts shorter than the pattern needs, and ends that stand for themselves.
    {"*abcdefgh", "abc", No},
    {"abc*", "ab", No},
    {"*\xc3\xa9\xc3\xa9", "x", No},
    {"*\xc3\xa9\xc3\xa9", "\xc3\xa9\xc3\xa9", Yes},
    {"a*z", "a/z", No},
    {"a*z", "aaz", Yes},
    {"a*z", "az", Yes},
    {"ab*ba", "aba", No},
    {"x\\\\", "x\\", Yes},
    {"a*\\*", "ab*", Yes},
};

TEST(Wildcard, MatchesLikeGoPathMatch) {
    for (const auto& c : kCases) {
        std::optional<bool> got = wildcardMatch(c.pattern, c.text);
        std::optional<bool> want =
            c.expect == Bad ? std::nullopt : std::optional<bool>(c.expect == Yes);
        EXPECT_EQ(got, want) << "pattern " << c.pattern << " text " << c.text;
    }
}

// Where names compare without regard to letter case (Windows), patterns do too; the rest of the
// rules stay as they are.
TEST(Wildcard, WithoutRegardToLetterCase) {
    const Case cases[] = {
        {"*.PEM", "server.pem", Yes},
        {"*.pem", "SERVER.PEM", Yes},
        {"Secrets", "secrets", Yes},
        {"secrets", "secrets2", No},
        {"CAFÉ*", "café.txt", Yes},
        {"straße", "STRASSE", No},  // one character never matches two
        {"[A-C]x", "bX", Yes},
        {"[a-c]x", "BX", Yes},
        {"[^a-c]", "B", No},
        {"[A-Z]*", "makefile", Yes},
        {"?ÉE", "xée", Yes},
        {"\\A", "a", Yes},
        {"a*B/c", "AxB/C", Yes},
        {"a*b", "A/B", No},
        {"x[", "X", Bad},
        {"\xff", "\xfe", No},  // bytes that are not UTF-8 match only themselves
        {"\xff", "\xff", Yes},
    };
    for (const auto& c : cases) {
        std::optional<bool> got = wildcardMatch(c.pattern, c.text, LetterCase::Ignore);
        std::optional<bool> want =
            c.expect == Bad ? std::nullopt : std::optional<bool>(c.expect == Yes);
        EXPECT_EQ(got, want) << "pattern " << c.pattern << " text " << c.text;
        // Letter case counts by default, as on Linux.
        if (c.expect == Yes && std::string_view(c.pattern) != c.text &&
            std::string_view(c.pattern).find_first_of("*?[\\") == std::string_view::npos) {
            EXPECT_EQ(wildcardMatch(c.pattern, c.text), false) << c.pattern;
        }
    }
}

TEST(Wildcard, NulBytesAreOrdinaryCharacters) {
    using namespace std::string_view_literals;
    EXPECT_EQ(wildcardMatch("a?b"sv, "a\0b"sv), true);
    EXPECT_EQ(wildcardMatch("a\0*"sv, "a\0zz"sv), true);
    EXPECT_EQ(wildcardMatch("a\0*"sv, "a"sv), false);
}

// The rules read plainly, for comparing with the matcher: the pattern as a list of tokens, the
// chunks between stars each placed at the earliest byte where it matches, as Go's path.Match does.
class Reference {
  public:
    Reference(std::string_view pattern, LetterCase letters) : letters_(letters) {
        while (!pattern.empty()) {
            Token t;
            char c = pattern[0];
            if (c == '*' || c == '?') {
                t.kind = c == '*' ? Token::Star : Token::Any;
                pattern.remove_prefix(1);
            } else if (c == '[') {
                pattern.remove_prefix(1);
                t.kind = Token::Class;
                if (pattern.starts_with('^')) {
                    t.negated = true;
                    pattern.remove_prefix(1);
                }
                while (t.ranges.empty() || !pattern.starts_with(']')) {
                    auto lo = classEnd(pattern), hi = lo;
                    if (lo && pattern.starts_with('-')) {
                        pattern.remove_prefix(1);
                        hi = classEnd(pattern);
                    }
                    if (!lo || !hi || pattern.empty()) return;  // malformed
                    t.ranges.emplace_back(*lo, *hi);
                }
                pattern.remove_prefix(1);
            } else {
                if (c == '\\') {
                    pattern.remove_prefix(1);
                    if (pattern.empty()) return;
                }
                std::size_t width = decodeRune(pattern, 0).width;
                t.bytes = pattern.substr(0, width);
                pattern.remove_prefix(width);
            }
            tokens_.push_back(std::move(t));
        }
        wellFormed_ = true;
    }

    std::optional<bool> match(std::string_view text) const {
        if (!wellFormed_) return std::nullopt;
        std::size_t k = 0;
        while (k < tokens_.size()) {
            bool star = false;
            for (; k < tokens_.size() && tokens_[k].kind == Token::Star; ++k) star = true;
            std::size_t end = k;
            while (end < tokens_.size() && tokens_[end].kind != Token::Star) ++end;
            const bool last = end == tokens_.size();
            bool placed = false;
            for (std::size_t at = 0; at <= text.size(); ++at) {
                if (at > 0 && (!star || text[at - 1] == '/')) break;
                std::string_view rest = text.substr(at);
                if (chunk(k, end, rest) && (!last || rest.empty())) {
                    text = rest;
                    placed = true;
                    break;
                }
            }
            if (!placed) return false;
            k = end;
        }
        return text.empty();
    }

  private:
    struct Token {
        enum Kind { Star, Any, Class, Char } kind = Char;
        std::string_view bytes;
        bool negated = false;
        std::vector<std::pair<char32_t, char32_t>> ranges;
    };

    static std::optional<char32_t> classEnd(std::string_view& p) {
        if (p.empty() || p[0] == '-' || p[0] == ']') return std::nullopt;
        if (p[0] == '\\') p.remove_prefix(1);
        if (p.empty()) return std::nullopt;
        Rune r = decodeRune(p, 0);
        if (r.value == 0xFFFD && r.width == 1) return std::nullopt;
        p.remove_prefix(r.width);
        return r.value;
    }

    static bool broken(Rune r) { return r.value == 0xFFFD && r.width == 1; }

    bool chunk(std::size_t from, std::size_t to, std::string_view& text) const {
        for (std::size_t k = from; k < to; ++k) {
            const Token& t = tokens_[k];
            if (text.empty()) return false;
            Rune r = decodeRune(text, 0);
            switch (t.kind) {
                case Token::Any:
                    if (text[0] == '/') return false;
                    break;
                case Token::Class: {
                    bool in = false;
                    for (auto [lo, hi] : t.ranges) {
                        for (char32_t c : {r.value, toLower(r.value), toUpper(r.value)}) {
                            if (lo <= c && c <= hi) in = true;
                            if (letters_ == LetterCase::Exact) break;
                        }
                    }
                    if (in == t.negated) return false;
                    break;
                }
                case Token::Char: {
                    if (letters_ == LetterCase::Exact) {
                        if (!text.starts_with(t.bytes)) return false;
                        r.width = t.bytes.size();
                        break;
                    }
                    Rune p = decodeRune(t.bytes, 0);
                    bool same = broken(p) || broken(r) ? t.bytes[0] == text[0]
                                                       : equalFold(p.value, r.value);
                    if (!same) return false;
                    break;
                }
                case Token::Star:
                    break;
            }
            text.remove_prefix(r.width);
        }
        return true;
    }

    LetterCase letters_;
    std::vector<Token> tokens_;
    bool wellFormed_ = false;
};

// Random patterns and texts made of the pieces that matter: stars, classes, escapes, "/",
// letters of both cases, characters of several bytes and bytes that are not UTF-8.
TEST(Wildcard, AgreesWithAPlainReadingOfTheRules) {
    const std::vector<std::string> patternPieces = {"a",
                                                    "b",
                                                    "A",
                                                    "/",
                                                    "*",
                                                    "*",
                                                    "?",
                                                    "[a-c]",
                                                    "[^b]",
                                                    "[",
                                                    "]",
                                                    "^",
                                                    "-",
                                                    "\\",
                                                    "\\*",
                                                    "\xc3\xa9",
                                                    "[\xc3\x89-\xc3\xaa]",
                                                    "\xff",
                                                    "\xe2\x84\xaa",
                                                    "k",
                                                    "[^K]",
                                                    "\xc5\xbf",
                                                    "[\\]]",
                                                    "[a-]"};
    const std::vector<std::string> textPieces = {"a",
                                                 "b",
                                                 "A",
                                                 "B",
                                                 "/",
                                                 "-",
                                                 "]",
                                                 "^",
                                                 "*",
                                                 "\xc3\xa9",
                                                 "\xc3\x89",
                                                 "\xff",
                                                 "\xe2\x84\xaa",
                                                 "k",
                                                 "K",
                                                 "\xc5\xbf",
                                                 "s",
                                                 "\xe2\x98\xba",
                                                 "x"};
    std::mt19937 random(20240611);
    auto make = [&](const std::vector<std::string>& pieces, std::size_t most) {
        std::string out;
        for (std::size_t n = random() % (most + 1); n > 0; --n)
            out += pieces[random() % pieces.size()];
        return out;
    };
    int matched = 0;
    for (int round = 0; round < 20000; ++round) {
        const std::string pattern = make(patternPieces, 7);
        const std::string text = make(textPieces, 7);
        for (LetterCase letters : {LetterCase::Exact, LetterCase::Ignore}) {
            auto want = Reference(pattern, letters).match(text);
            ASSERT_EQ(wildcardMatch(pattern, text, letters), want)
                << "pattern " << pattern << " text " << text << " ignoring case "
                << (letters == LetterCase::Ignore);
            matched += want.value_or(false);
        }
    }
    // The pieces are chosen so that a fair share matches, or the comparison would say little.
    EXPECT_GT(matched, 400);
}

}  // namespace
}  // namespace vesk::scan
