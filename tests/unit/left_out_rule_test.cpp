/*
 * Checks which rule leaves a path out and in what words the user is told. A .gitignore becomes an
 * ignore object whose rule() gives the index of the deciding pattern; folderRule and fileRule look
 * at built-in names before those patterns, and describe turns the resulting LeftOutRule into a
 * sentence. An index counts patterns and not lines of the file, so the two numbers drift apart
 * wherever a line yields no pattern.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "sandbox.hpp"
#include "scan/ignore.hpp"
#include "scan/left_out_rule.hpp"
#include "scan/skip.hpp"

namespace vesk::scan {
namespace {

using os::LetterCase;

using testing::Sandbox;

TEST(LeftOutRule, TheLastMatchingPatternDecidesWithItsLineAsWritten) {
    Sandbox sandbox;
    sandbox.write(".gitignore",
                  "# styles\n"
                  "*.css\r\n"
                  "\n"
                  "!keep.css\n"
                  "  assets/*.css  \n"
                  "**/cache/\n");
    const ignore patterns = readIgnore(sandbox.work().string());
    // One line is kept for each pattern, so the index of a rule serves for both lists.
    ASSERT_EQ(patterns.lines().size(), patterns.patterns().size());
    struct Case {
        const char* rel;
        bool dir;
        std::optional<std::size_t> rule;
        std::string told;
    };
    const Case cases[] = {
        {"site.css", false, 0, "named by .gitignore line 2: *.css"},
        {"keep.css", false, 0, "named by .gitignore line 2: *.css"},
        {"assets/site.css", false, 1, "named by .gitignore line 5: assets/*.css"},
        {"web/cache", true, 2, "named by .gitignore line 6: **/cache/"},
        {"web/cache", false, std::nullopt, ""},
        {"index.html", false, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(patterns.rule(c.rel, c.dir), c.rule) << c.rel;
        EXPECT_EQ(patterns.match(c.rel, c.dir), c.rule.has_value()) << c.rel;
        if (!c.rule) continue;
        LeftOutRule rule{LeftOutRule::Kind::Gitignore, *c.rule};
        // The name passed is a mere "x": for a Gitignore rule the words come from the patterns.
        EXPECT_EQ(describe(rule, "x", patterns), c.told) << c.rel;
    }
}

// A generated .gitignore repeats its lines: the one told is still the last that matches, and a
// literal line is told like any other.
TEST(LeftOutRule, RepeatedLinesAreToldByTheirLastPlace) {
    Sandbox sandbox;
    sandbox.write(".gitignore",
                  "*.css\n"
                  "build\n"
                  "*.css\n"
                  "[unclosed\n"
                  "build/\n"
                  "/build\n"
                  "*\n"
                  "site.*\n");
    const ignore patterns = readIgnore(sandbox.work().string());
    const std::pair<const char*, const char*> cases[] = {
        {"a.css", "named by .gitignore line 7: *"},
        {"site.css", "named by .gitignore line 8: site.*"},
        {"x/build", "named by .gitignore line 7: *"},
    };
    for (const auto& [rel, told] : cases) {
        auto rule = fileRule("x", rel, patterns);
        ASSERT_TRUE(rule) << rel;
        EXPECT_EQ(describe(*rule, "x", patterns), told) << rel;
    }
    // Without a lone "*" the differences between the patterns show. The empty second argument
    // means that no lines from a file are known.
    const ignore fewer({"*.css", "build", "*.css", "build/", "/build", "x/*.css"}, {},
                       LetterCase::Exact);
    EXPECT_EQ(fewer.rule("a.css", false), 2u);
    EXPECT_EQ(fewer.rule("x/a.css", false), 5u);
    // "/build" holds only at the top, where it is the last to match both a file and a folder.
    // Below src it drops out: a folder falls back to "build/" at 3, and a file, which "build/"
    // does not match, to "build" at 1.
    EXPECT_EQ(fewer.rule("build", false), 4u);
    EXPECT_EQ(fewer.rule("build", true), 4u);
    EXPECT_EQ(fewer.rule("src/build", true), 3u);
    EXPECT_EQ(fewer.rule("src/build", false), 1u);
    EXPECT_EQ(fewer.rule("src/other", true), std::nullopt);
}

TEST(LeftOutRule, BuiltInNamesComeBeforeTheGitignoreAsInTheScan) {
    // Each pattern here overlaps with a built-in name, so the kind returned shows which of the two
    // was asked first.
    ignore patterns{{"node_modules/", "*.log", "env/"}, {}};
    using Kind = LeftOutRule::Kind;
    EXPECT_EQ(folderRule("node_modules", "a/node_modules", false, patterns),
              (LeftOutRule{Kind::KnownFolder}));
    EXPECT_EQ(folderRule("env", "env", true, patterns), (LeftOutRule{Kind::PythonEnvironment}));
    // Without the flag, "env" is no Python environment and falls through to pattern 2. The flag
    // alone is not enough either, as "src" shows next.
    EXPECT_EQ(folderRule("env", "env", false, patterns), (LeftOutRule{Kind::Gitignore, 2}));
    EXPECT_EQ(folderRule("src", "src", true, patterns), std::nullopt);
    EXPECT_EQ(fileRule("debug.log", "debug.log", patterns), (LeftOutRule{Kind::PrivateFile}));
    // The built-in name is meant for folders and the pattern ends in a slash, so a plain file
    // called node_modules is kept.
    EXPECT_EQ(fileRule("node_modules", "node_modules", patterns), std::nullopt);
    // Without lines from a file, the pattern itself is shown.
    EXPECT_EQ(describe(LeftOutRule{Kind::Gitignore, 1}, "x.log", patterns),
              "named by .gitignore: *.log");
}

TEST(LeftOutRule, EveryBuiltInNameIsExplained) {
    const ignore none;
    // Runs over the list itself, so a name added to skippedDirs fails here until describe has
    // words for it other than this general sentence.
    for (std::string_view name : skippedDirs) {
        const std::string told = describe(LeftOutRule{LeftOutRule::Kind::KnownFolder}, name, none);
        EXPECT_NE(told, "a folder the platform installs or builds") << name;
    }
    const std::pair<const char*, const char*> files[] = {
        {".env", "private, never uploaded"},
        {".env.production", "private, never uploaded"},
        {".DS_Store", "desktop metadata, never uploaded"},
        {"Thumbs.db", "desktop metadata, never uploaded"},
        {"debug.log", "a log file, never uploaded"},
        {"mod.pyc", "compiled Python, never uploaded"},
        {".app.swp", "an editor's swap file, never uploaded"},
    };
    for (const auto& [name, told] : files) {
        // Ties the wording to the names skipFile really matches, so the two cannot drift apart.
        ASSERT_TRUE(skipFile(name)) << name;
        EXPECT_EQ(describe(LeftOutRule{LeftOutRule::Kind::PrivateFile}, name, none), told);
    }
    EXPECT_EQ(describe(LeftOutRule{LeftOutRule::Kind::KnownFolder}, "node_modules", none),
              "a dependency folder the platform installs");
}

}  // namespace
}  // namespace vesk::scan
