/*
 * Checks the text helpers for output and URLs: quoting, showing file names, dropping terminal
 * controls, percent-encoding, and Unicode case, trimming and padding. Most tests feed fixed inputs
 * and compare the exact result, some through tables of input and expected text.
 */
#include <gtest/gtest.h>

#include "base/escape.hpp"
#include "base/format.hpp"
#include "base/quote.hpp"
#include "base/unicode.hpp"

namespace vesk {
namespace {

TEST(Quote, EscapesLikeGo) {
    const std::pair<std::string, std::string> cases[] = {
        {"Deploy", R"("Deploy")"},
        {"", R"("")"},
        {"say \"hi\"", R"("say \"hi\"")"},
        {"back\\slash", R"("back\\slash")"},
        {"a\tb\nc\rd\ae\bf\fg\vh", R"("a\tb\nc\rd\ae\bf\fg\vh")"},
        {std::string("nul\0x", 5), R"("nul\x00x")"},
        {"\x1b[31m", R"("\x1b[31m")"},
        {"\x7f", R"("\x7f")"},
        {"café ünï 日本", R"("café ünï 日本")"},
        {"\xff\xfe", R"("\xff\xfe")"},
        {"\xc2\x85", R"("\u0085")"},        // a C1 control
        {"\xc2\xa0", R"("\u00a0")"},        // no-break space is not printable for Go
        {"\xe2\x80\xa8", R"("\u2028")"},
        {"\xf3\xa0\x80\x81", R"("\U000e0001")"},  // a tag character
        {"😀", R"("😀")"},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(quote(in), want) << in;
}

TEST(ShownName, QuotedOnlyWhenSomethingWouldNotShowAsItself) {
    // The literal with the override is split in two because the "f" after it would otherwise be
    // read as part of the hex escape.
    const std::pair<std::string, std::string> cases[] = {
        {"src/app/index.js", "src/app/index.js"},
        {"café ünï/日本 😀.md", "café ünï/日本 😀.md"},
        {"say \"hi\".txt", "say \"hi\".txt"},
        {"C:\\Users\\dev\\shop", "C:\\Users\\dev\\shop"},  // Windows paths stay readable
        {"notes\nrm -rf.txt", R"("notes\nrm -rf.txt")"},
        {"tab\there", R"("tab\there")"},
        {"invoice_\xe2\x80\xae" "fdp.exe", R"("invoice_\u202efdp.exe")"},  // right-to-left override
        {"\xe2\x81\xa7isolate", R"("\u2067isolate")"},
        {"\x1b[31mred", R"("\x1b[31mred")"},
        {"latin1-\xe9.txt", R"("latin1-\xe9.txt")"},
        {"\"quoted\"", R"("\"quoted\"")"},  // else it would pass for a quoted name
        {"", ""},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(shownName(in), want) << in;
}

TEST(Printable, DropsTerminalControlsOnly) {
    // Only the escape byte goes, so "[2J" stays as plain text. Tab and newline are kept, carriage
    // return is not.
    EXPECT_EQ(printable("a\x1b[2Jb\rc\td\ne\x7f\xc2\x9b" "é"), "a[2Jbc\td\neé");
    // A lone 0x9b is invalid UTF-8 and becomes the replacement character.
    EXPECT_EQ(printable("bad\x9b byte"), "bad\xef\xbf\xbd byte");
}

TEST(Escape, PathSegmentAndQuery) {
    EXPECT_EQ(pathSegment("a b/c?d;e,f"), "a%20b%2Fc%3Fd%3Be%2Cf");
    EXPECT_EQ(pathSegment("$&+:=@-_.~"), "$&+:=@-_.~");
    EXPECT_EQ(pathSegment("é"), "%C3%A9");
    // A space turns into "+", so a real plus sign has to become %2B.
    EXPECT_EQ(queryComponent("vesk deploy: 12 files"), "vesk+deploy%3A+12+files");
    EXPECT_EQ(queryComponent("a+b&c=d/é"), "a%2Bb%26c%3Dd%2F%C3%A9");
}

TEST(Unicode, FoldingLowerCasingAndTrimming) {
    EXPECT_TRUE(equalFold("WEB", "web"));
    EXPECT_TRUE(equalFold("Ünïcode", "üNÏCODE"));
    EXPECT_TRUE(equalFold("K", "\u212a"));  // Kelvin sign folds to k
    EXPECT_FALSE(equalFold("web", "webs"));
    EXPECT_EQ(toLower("ÀÉÎ Straße ΣΑ"), "àéî straße σα");
    EXPECT_EQ(trimSpace("  \t x y \r\n"), "x y");
    EXPECT_EQ(trimSpace("\xc2\xa0x\xe3\x80\x80"), "x");
    EXPECT_EQ(trimSpace(" \n "), "");
    // Width counts characters: two of them plus two spaces make 4, though they take six bytes.
    EXPECT_EQ(padRight("日本", 4), "日本  ");
    EXPECT_EQ(padRight("toolong", 3), "toolong");
}

}  // namespace
}  // namespace vesk
