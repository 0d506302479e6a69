// git's reading of .gitignore, as --why tells it, and the lines that say where vesk reads
// otherwise.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scan/git_notes.hpp"
#include "scan/git_rules.hpp"
#include "upload/scan_notes.hpp"

namespace vesk::scan {
namespace {

// The line of the file that decides, 0 for none; negative for a "!" line.
int decided(const std::string& content, const std::string& rel, bool dir) {
    auto file = GitIgnoreFile::parse(content, ".gitignore");
    EXPECT_TRUE(file) << content;
    if (!file) return 0;
    const GitRule* rule = file->decide(rel, dir, os::LetterCase::Exact);
    if (!rule) return 0;
    return rule->negated ? -static_cast<int>(rule->line) : static_cast<int>(rule->line);
}

TEST(GitIgnoreFile, ReadsPatternsAsGitDoes) {
    struct Case {
        std::string content;
        std::string rel;
        bool dir;
        int line;
    };
    const Case cases[] = {
        {"secret.txt\n", "secret.txt", false, 1},
        {"secret.txt\n", "a/b/secret.txt", false, 1},
        {"/secret.txt\n", "a/secret.txt", false, 0},
        {"doc/frotz/\n", "doc/frotz", true, 1},
        {"doc/frotz/\n", "a/doc/frotz", true, 0},
        {"frotz/\n", "a/frotz", true, 1},
        {"frotz/\n", "a/frotz", false, 0},
        // "**/" before a path: anywhere; in the middle: no folder, or any number.
        {"**/cache/*.bin\n", "web/x/cache/a.bin", false, 1},
        {"**/cache/*.bin\n", "cache/x/a.bin", false, 0},
        {"a/**/b\n", "a/b", false, 1},
        {"a/**/b\n", "a/x/y/b", false, 1},
        {"a/**/b\n", "x/a/b", false, 0},
        // A trailing "/**": everything inside, not the folder itself.
        {"abc/**\n", "abc/x/y", false, 1},
        {"abc/**\n", "abc", true, 0},
        {"foo**bar\n", "fooXbar", false, 1},
        {"foo**bar\n", "foo/bar", false, 0},
        // The last line that matches decides, "!" lines included.
        {"*.log\n!keep.log\n", "keep.log", false, -2},
        {"!keep.log\n*.log\n", "keep.log", false, 2},
        {"# *.txt\n\\#note\n", "#note", false, 2},
        {"\\!bang\n", "!bang", false, 1},
        {"name   \n", "name", false, 1},
        {"\xEF\xBB\xBF" "first\r\nsecond\r\n", "first", false, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decided(c.content, c.rel, c.dir), c.line) << c.content << " / " << c.rel;
    }
}

TEST(GitIgnoreFile, SaysNothingOfLinesBeyondIt) {
    for (const std::string content :
         {"[!a].txt\n", "[[:digit:]]\n", "  lead\n", "tail\\ \n", "a\\/b\n", "a//b\n", "[abc\n"}) {
        EXPECT_FALSE(GitIgnoreFile::parse("x\n" + content, ".gitignore")) << content;
    }
}

TEST(CrossesFolders, OnlyWhereGitsReadingDiffers) {
    struct Case {
        std::string line;
        bool crosses;
    };
    const Case cases[] = {
        {"**/cache/*.bin", true}, {"a/**/b", true},    {"**/a/**", true},
        {"/**/x", true},          {"**/dist", false},  {"**/dist/", false},
        {"logs/**", false},       {"foo**bar", false}, {"**", false},
        {"*.log", false},
    };
    for (const Case& c : cases) EXPECT_EQ(crossesFolders(c.line), c.crosses) << c.line;
}

TEST(ScanNotesText, OneLineForEachKindNamingTheFirst) {
    using Kind = GitNote::Kind;
    EXPECT_EQ(upload::noteLines({}), "");
    EXPECT_EQ(upload::noteLines({{Kind::Negation, ".gitignore", 3, "!.env.example"},
                                 {Kind::NestedIgnore, "web/.gitignore", 0, ""}}),
              "web/.gitignore is not read: vesk reads only this folder's own .gitignore.\n"
              ".gitignore line 3, !.env.example, brings nothing back: vesk applies no ! lines.\n");
    EXPECT_EQ(upload::noteLines({{Kind::CrossingStars, ".gitignore", 5, "**/cache/*.bin"},
                                 {Kind::CrossingStars, ".gitignore", 9, "a/**/b"},
                                 {Kind::NestedIgnore, "a/\x1b[2J/.gitignore", 0, ""},
                                 {Kind::NestedIgnore, "b/.gitignore", 0, ""}}),
              "\"a/\\x1b[2J/.gitignore\" and 1 more are not read: vesk reads only this folder's "
              "own .gitignore.\n"
              ".gitignore line 5, **/cache/*.bin, and 1 more: vesk's ** does not span folders as "
              "git's does.\n");
}

TEST(ScanNotesText, AnUnreadableFileStopsWithItsNameAndTheWaysOut) {
    EXPECT_TRUE(upload::allReadable({}));
    auto one = upload::allReadable({{"secret.txt", "permission denied"}});
    ASSERT_FALSE(one);
    EXPECT_EQ(one.error().text(),
              "cannot read secret.txt (permission denied): make it readable, or leave it out in "
              ".gitignore");
    auto two = upload::allReadable(
        {{"data.db", "the file is open in another program"}, {"b", "permission denied"}});
    ASSERT_FALSE(two);
    EXPECT_EQ(two.error().text(),
              "cannot read data.db (the file is open in another program) and 1 more file(s): make "
              "them readable, or leave them out in .gitignore");

    EXPECT_EQ(upload::unreadableLine({}), "");
    std::vector<UnreadableFile> many;
    for (int i = 0; i < 10; ++i) many.push_back({"f" + std::to_string(i), "permission denied"});
    EXPECT_EQ(upload::unreadableLine(many),
              "Cannot be read (the deploy would stop): f0, f1, f2, f3, f4, f5, f6, f7, and 2 "
              "more\n");
}

}  // namespace
}  // namespace vesk::scan
