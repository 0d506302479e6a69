#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "file_modes.hpp"
#include "sandbox.hpp"
#include "scan/ignore.hpp"
#include "scan/skip.hpp"
#include "scan/wildcard.hpp"

namespace vesk::scan {
namespace {

using os::LetterCase;

using testing::makeSymlink;
using testing::Sandbox;

struct MatchCase {
    std::vector<std::string> patterns;
    const char* rel;
    bool dir;
    bool want;
};

TEST(Ignore, MatchAnchoredFolderOnlyAndByName) {
    const MatchCase cases[] = {
        // A plain name matches at any depth, files and folders alike.
        {{"build"}, "build", true, true},
        {{"build"}, "a/b/build", false, true},
        {{"build"}, "a/build/x", false, false},
        // A trailing "/" restricts the pattern to folders.
        {{"build/"}, "build", true, true},
        {{"build/"}, "src/build", true, true},
        {{"build/"}, "build", false, false},
        // A leading "/" or an inner "/" anchors the pattern to the whole path.
        {{"/dist"}, "dist", false, true},
        {{"/dist"}, "dist", true, true},
        {{"/dist"}, "web/dist", true, false},
        {{"docs/build"}, "docs/build", true, true},
        {{"docs/build"}, "x/docs/build", true, false},
        {{"/dist/"}, "dist", true, true},
        {{"/dist/"}, "dist", false, false},
        // "*" stays within one component; "**" is not special.
        {{"*.tmp"}, "a/b/c.tmp", false, true},
        {{"logs/*.txt"}, "logs/a.txt", false, true},
        {{"logs/*.txt"}, "logs/old/a.txt", false, false},
        {{"logs/*.txt"}, "app/logs/a.txt", false, false},
        {{"a/**"}, "a/b", false, true},
        {{"a/**"}, "a/b/c", false, false},
        {{"a/**/c"}, "a/b/c", false, true},
        {{"a/**/c"}, "a/c", false, false},
        // Only one "/" is taken off either end.
        {{"build//"}, "build", true, false},
        {{"//build"}, "build", false, false},
        // A malformed pattern matches nothing and does not stop later ones.
        {{"[abc"}, "[abc", false, false},
        {{"[abc", "*.o"}, "main.o", false, true},
        {{"\\"}, "\\", false, false},
        // The first matching pattern is enough; order otherwise does not matter.
        {{"*.c", "*.o"}, "x.o", false, true},
        {{}, "anything", false, false},
        {{""}, "x", false, false},
        // Matching is case-sensitive.
        {{"Build"}, "build", true, false},
    };
    for (const auto& c : cases) {
        ignore patterns{c.patterns, {}, LetterCase::Exact};
        EXPECT_EQ(patterns.match(c.rel, c.dir), c.want)
            << "patterns[0]=" << (c.patterns.empty() ? "" : c.patterns[0]) << " rel=" << c.rel
            << " dir=" << c.dir;
    }
}

// As git on Windows (core.ignorecase) and its file system do.
TEST(Ignore, WithoutRegardToLetterCaseWhereNamesAreCompared) {
    const MatchCase cases[] = {
        {{"Secrets/"}, "secrets", true, true},
        {{"Secrets/"}, "SECRETS", false, false},
        {{"*.PEM"}, "keys/server.pem", false, true},
        {{"/Build"}, "build", true, true},
        {{"/Build"}, "src/build", true, false},
        {{"Docs/Build"}, "docs/BUILD", true, true},
        {{"café"}, "CAFÉ", false, true},
        {{"notes.txt"}, "notes.txt.bak", false, false},
    };
    for (const auto& c : cases) {
        ignore patterns{c.patterns, {}, LetterCase::Ignore};
        EXPECT_EQ(patterns.match(c.rel, c.dir), c.want)
            << "pattern=" << c.patterns[0] << " rel=" << c.rel << " dir=" << c.dir;
    }
}

// Each pattern tried in turn, in file order, as the rules read: what the lookups and the
// merging of repeated lines must agree with.
std::optional<std::size_t> lastMatching(const std::vector<std::string>& patterns,
                                        std::string_view rel, bool dir, LetterCase letters) {
    std::string_view base = rel;
    while (base.size() > 1 && base.back() == '/') base.remove_suffix(1);
    if (auto slash = base.rfind('/'); slash != std::string_view::npos && base != "/")
        base = base.substr(slash + 1);
    std::optional<std::size_t> last;
    for (std::size_t i = 0; i < patterns.size(); ++i) {
        std::string_view p = patterns[i];
        if (p.ends_with('/')) {
            if (!dir) continue;
            p.remove_suffix(1);
        }
        std::string_view text = base;
        if (p.find('/') != std::string_view::npos) {
            if (p.starts_with('/')) p.remove_prefix(1);
            text = rel;
        }
        if (wildcardMatch(p, text, letters).value_or(false)) last = i;
    }
    return last;
}

TEST(Ignore, LookupsAgreeWithTryingEachPatternInTurn) {
    const std::vector<std::string> pieces = {
        "a",  "b",  "B",        "ab",       "Ab",           "*", "?", "/", "/", "[ab]", "[",
        "\\", ".c", "\xc3\xa9", "\xc3\x89", "\xe2\x84\xaa", "k"};
    const std::vector<std::string> names = {
        "a", "b", "ab", "AB", "x.c", "\xc3\xa9", "\xc3\x89", "k", "K", "\xe2\x84\xaa", "?"};
    std::mt19937 random(7);
    auto pattern = [&] {
        std::string out;
        for (std::size_t n = 1 + random() % 3; n > 0; --n) out += pieces[random() % pieces.size()];
        return out;
    };
    for (int round = 0; round < 3000; ++round) {
        // Few pieces, so that lines repeat, as they do in generated files.
        std::vector<std::string> patterns;
        for (std::size_t n = random() % 12; n > 0; --n) patterns.push_back(pattern());
        for (LetterCase letters : {LetterCase::Exact, LetterCase::Ignore}) {
            const ignore rules(patterns, {}, letters);
            for (int path = 0; path < 10; ++path) {
                std::string rel = names[random() % names.size()];
                for (std::size_t n = random() % 3; n > 0; --n)
                    rel += "/" + names[random() % names.size()];
                for (bool dir : {false, true}) {
                    auto want = lastMatching(patterns, rel, dir, letters);
                    ASSERT_EQ(rules.rule(rel, dir), want)
                        << "rel " << rel << " dir " << dir << " first pattern "
                        << (patterns.empty() ? "" : patterns[0]);
                    ASSERT_EQ(rules.match(rel, dir), want.has_value()) << rel;
                }
            }
        }
    }
}

TEST(Ignore, ReadsTheRootGitignore) {
    Sandbox sandbox;
    sandbox.write(".gitignore",
                  "# comment\r\n"
                  "\r\n"
                  "  dist/  \r\n"
                  "*.log\n"
                  "!keep.log\n"
                  "\t# indented comment\n"
                  "**/cache/*.bin\n"
                  "**/**/deep\n"
                  "**/\n"
                  "/top\n"
                  "\xc2\xa0spaced\xc2\xa0\n"
                  "last-without-newline\r");
    sandbox.write("sub/.gitignore", "src\n");
    ignore got = readIgnore(sandbox.work().string());
    std::vector<std::string> want = {"dist/", "*.log", "cache/*.bin", "**/deep",
                                     "",      "/top",  "spaced",      "last-without-newline"};
    EXPECT_EQ(got.patterns(), want);
}

TEST(Ignore, ALeadingByteOrderMarkIsSkipped) {
    const std::string mark = "\xEF\xBB\xBF";
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {mark + "dist\r\n*.log\r\n", {"dist", "*.log"}},
        {mark + "# comment\n!x\n/top\n", {"/top"}},
        {mark + "**/cache\n", {"cache"}},
        {mark, {}},
        // Only at the very start: elsewhere the mark is part of the pattern.
        {"a\n" + mark + "b\n", {"a", mark + "b"}},
        {" " + mark + "c\n", {mark + "c"}},
    };
    Sandbox sandbox;
    for (const auto& [text, want] : cases) {
        sandbox.write(".gitignore", text);
        EXPECT_EQ(readIgnore(sandbox.work().string()).patterns(), want) << text;
    }
}

TEST(Ignore, MissingOrUnreadableGitignoreGivesNoPatterns) {
    Sandbox sandbox;
    EXPECT_TRUE(readIgnore(sandbox.work().string()).patterns().empty());
    EXPECT_TRUE(readIgnore((sandbox.work() / "missing").string()).patterns().empty());
    std::filesystem::create_directory(sandbox.work() / ".gitignore");  // a folder, not a file
    EXPECT_TRUE(readIgnore(sandbox.work().string()).patterns().empty());
}

TEST(Ignore, ALineOf64KiBEndsTheReading) {
    Sandbox sandbox;
    const std::size_t limit = 64 * 1024;
    // One byte short of the limit, then the limit itself: the reading stops at the second.
    std::string justFits = std::string(limit - 2, 'a') + "*";
    std::string tooLong = std::string(limit - 1, 'b') + "*";
    sandbox.write(".gitignore", "first\n" + justFits + "\n" + tooLong + "\nafter\n");
    auto got = readIgnore(sandbox.work().string()).patterns();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], "first");
    EXPECT_EQ(got[1], justFits);

    // A "\r" counts towards the limit, as the reading sees it before dropping it.
    sandbox.write(".gitignore", "first\n" + std::string(limit - 1, 'c') + "\r\nafter\n");
    EXPECT_EQ(readIgnore(sandbox.work().string()).patterns(), std::vector<std::string>{"first"});

    // The last line, without its "\n", is held to the same limit.
    sandbox.write(".gitignore", "first\n" + std::string(limit - 1, 'd'));
    EXPECT_EQ(readIgnore(sandbox.work().string()).patterns().size(), 2u);
    sandbox.write(".gitignore", "first\n" + std::string(limit, 'd'));
    EXPECT_EQ(readIgnore(sandbox.work().string()).patterns(), std::vector<std::string>{"first"});
}

TEST(Skip, FileNamesNeverUploaded) {
    const std::pair<const char*, bool> cases[] = {
        {".env", true},          {".env.local", true},     {".env.production", true},
        {".env.", true},         {".envrc", false},        {"env", false},
        {".env.example", false}, {".env.sample", false},   {".env.template", false},
        {".env.dist", false},    {"example.env", false},   {"prod.env", false},
        {".ENV", false},         {".DS_Store", true},      {"Thumbs.db", true},
        {"thumbs.db", false},    {"debug.log", true},      {".log", true},
        {"LOG.LOG", false},      {"log", false},           {"mod.pyc", true},
        {".app.swp", true},      {"app.swo", false},       {"main.py", false},
        {"a.log.gz", false},     {"x.env.example", false},
    };
    for (const auto& [name, want] : cases)
        EXPECT_EQ(skipFile(name, LetterCase::Exact), want) << name;
}

TEST(Skip, WithoutRegardToLetterCaseWhereNamesAreCompared) {
    const std::pair<const char*, bool> files[] = {
        {".ENV", true},      {".Env.Local", true}, {".ENV.EXAMPLE", false}, {"Example.Env", false},
        {"THUMBS.DB", true}, {".ds_store", true},  {"DEBUG.LOG", true},     {"LOG.LOG", true},
        {"Mod.PYC", true},   {"main.py", false},   {"ENVRC", false},
    };
    for (const auto& [name, want] : files)
        EXPECT_EQ(skipFile(name, LetterCase::Ignore), want) << name;
    for (const char* name : {"Node_Modules", ".GIT", "VENV", "__PyCache__", ".VSCode"})
        EXPECT_TRUE(skippedDir(name, LetterCase::Ignore)) << name;
    for (const char* name : {"Node_Modules", ".GIT", "VENV"})
        EXPECT_FALSE(skippedDir(name, LetterCase::Exact)) << name;
    EXPECT_FALSE(skippedDir("dist", LetterCase::Ignore));
    EXPECT_TRUE(sameName("ENV", "env", LetterCase::Ignore));
    EXPECT_FALSE(sameName("ENV", "env", LetterCase::Exact));
}

TEST(Skip, TheFixedSets) {
    EXPECT_EQ(skippedDirs.size(), 23u);
    for (const char* name : {".git", "node_modules", "vendor", "venv", ".venv", "__pycache__",
                             "coverage", ".terraform", ".vesk", ".svelte-kit", ".parcel-cache"}) {
        EXPECT_TRUE(skippedDirs.contains(name)) << name;
    }
    for (const char* name : {"env", "dist", "build", "Node_modules", ".github"}) {
        EXPECT_FALSE(skippedDirs.contains(name)) << name;
    }
    EXPECT_EQ(envExamples.size(), 5u);
}

TEST(Skip, ExistsFollowsLinks) {
    Sandbox sandbox;
    sandbox.write("f", "x");
    if (!makeSymlink("f", sandbox.work() / "to-f")) GTEST_SKIP() << "no symbolic links here";
    makeSymlink("nowhere", sandbox.work() / "dangling");
    EXPECT_TRUE(exists((sandbox.work() / "f").string()));
    EXPECT_TRUE(exists(sandbox.work().string()));
    EXPECT_TRUE(exists((sandbox.work() / "to-f").string()));
    EXPECT_FALSE(exists((sandbox.work() / "dangling").string()));
    EXPECT_FALSE(exists((sandbox.work() / "missing").string()));
    EXPECT_FALSE(exists((sandbox.work() / "f" / "below-a-file").string()));
}

}  // namespace
}  // namespace vesk::scan
