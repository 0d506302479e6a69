#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "scan/file_list.hpp"

namespace vesk::scan {
namespace {

// Enough entries to fill several blocks of records and of text, and paths that span a text
// block's end or are longer than one: every path, size and bit must come back as given, in
// order, and stay put while the list grows.
TEST(FileList, KeepsEveryEntryAsGivenAcrossBlocks) {
    std::vector<std::string> rels;
    for (int i = 0; i < 30000; ++i) {
        std::string rel = "src/d" + std::to_string(i % 97) + "/f\xc3\xa9" + std::to_string(i);
        if (i % 1000 == 7) rel += "/" + std::string(4000 + i, 'x');  // past any system's limit
        if (i == 12345) rel = std::string(3 * 1024 * 1024, 'L');     // longer than a text block
        if (i == 12346) rel = "\xff\xfe not UTF-8 \x01";
        rels.push_back(rel);
    }
    FileList list("root");
    std::vector<File> early;
    std::int64_t total = 0;
    for (std::size_t i = 0; i < rels.size(); ++i) {
        list.add(rels[i], static_cast<std::int64_t>(i) * 3, i % 5 == 0);
        total += static_cast<std::int64_t>(i) * 3;
        if (i < 10) early.push_back(list[i]);
    }
    ASSERT_EQ(list.size(), rels.size());
    EXPECT_EQ(list.totalSize(), total);
    std::size_t i = 0;
    for (const File f : list) {
        ASSERT_EQ(f.Rel, rels[i]) << i;
        EXPECT_EQ(f.Size, static_cast<std::int64_t>(i) * 3);
        EXPECT_EQ(f.Exec, i % 5 == 0);
        ++i;
    }
    EXPECT_EQ(i, rels.size());
    for (std::size_t j = 0; j < early.size(); ++j) EXPECT_EQ(early[j].Rel, rels[j]);

    FileList moved = std::move(list);
    EXPECT_EQ(moved[29999].Rel, rels[29999]);
    EXPECT_EQ(early[3].Rel, rels[3]);
}

TEST(FileList, PathToOpenJoinsTheFolderAsGiven) {
    struct Case {
        std::string root, want;
    };
    const std::vector<Case> cases = {
        {"", "a/b.txt"},
        {".", "a/b.txt"},
        {"./", "a/b.txt"},
        {"/", "/a/b.txt"},
        {"/w/p", "/w/p/a/b.txt"},
        {"/w/p/", "/w/p/a/b.txt"},
        {"/w//p//", "/w/p/a/b.txt"},
        {"rel/x/..", "rel/a/b.txt"},
    };
    for (const Case& c : cases) {
        // In this system's form: with "\\" between the parts on Windows.
        const std::string want = std::filesystem::path(c.want).make_preferred().string();
        FileList list(c.root);
        EXPECT_EQ(list.abs("a/b.txt"), want) << c.root;
        std::string reused = "left over";
        list.abs("a/b.txt", reused);
        EXPECT_EQ(reused, want) << c.root;
    }
    FileList none;
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(none.begin(), none.end());
    EXPECT_EQ(none.totalSize(), 0);
}

}  // namespace
}  // namespace vesk::scan
