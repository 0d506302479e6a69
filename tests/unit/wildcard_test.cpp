#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "pack/wildcard.hpp"

namespace vesk::pack {
namespace {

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

}  // namespace
}  // namespace vesk::pack
