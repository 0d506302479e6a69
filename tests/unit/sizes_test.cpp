/*
 * Checks how file sizes are added up per folder, ranked and printed. A SizeTally takes a limit,
 * then paths with sizes, and gives ranked lists of files and folders; sizeTable turns such a list
 * into text.
 */
#include <gtest/gtest.h>

#include "upload/sizes.hpp"

namespace vesk::upload {
namespace {

TEST(SizeTally, FoldersCountEveryKeptFileBelowThem) {
    SizeTally tally(10);
    tally.add("a/b/c/one", 5);
    tally.add("a/two", 7);
    tally.add("top", 100);
    tally.add("a/b/three", 1);
    // "a/" gets 5 + 7 + 1 = 13, since a file counts in each folder above it. "top" lies in no
    // folder, so its 100 bytes appear only among the files.
    EXPECT_EQ(tally.largestFolders(),
              (std::vector<SizedPath>{{"a/", 13}, {"a/b/", 6}, {"a/b/c/", 5}}));
    EXPECT_EQ(
        tally.largestFiles(),
        (std::vector<SizedPath>{{"top", 100}, {"a/two", 7}, {"a/b/c/one", 5}, {"a/b/three", 1}}));
}

TEST(SizeTally, KeepsTheLargestWithTiesInPathOrderWhateverTheArrivalOrder) {
    const std::vector<SizedPath> in = {{"e", 3}, {"b", 3}, {"x/a", 9}, {"d", 1},
                                       {"c", 3}, {"a", 3}, {"y/z", 0}, {"f", 4}};
    for (bool reversed : {false, true}) {
        SizeTally tally(4);
        for (std::size_t i = 0; i < in.size(); ++i) {
            const SizedPath& e = reversed ? in[in.size() - 1 - i] : in[i];
            tally.add(e.path, e.size);
        }
        // After 9 and 4, two places are left for four files of size 3, so path order picks a and
        // b.
        EXPECT_EQ(tally.largestFiles(),
                  (std::vector<SizedPath>{{"x/a", 9}, {"f", 4}, {"a", 3}, {"b", 3}}));
        EXPECT_EQ(tally.largestFolders(), (std::vector<SizedPath>{{"x/", 9}, {"y/", 0}}));
    }
}

TEST(SizeTally, NothingAddedGivesEmptyLists) {
    SizeTally tally(10);
    EXPECT_TRUE(tally.largestFiles().empty());
    EXPECT_TRUE(tally.largestFolders().empty());
    EXPECT_EQ(sizeTable({}), "");
}

TEST(SizeTable, SizesAlignRightAndPathsWithControlCharactersAreEscaped) {
    // 5 MB and 256 KB make 5.25 MB, shown as 5.2.
    EXPECT_EQ(sizeTable({{"big.bin", 5 * 1048576 + 262144}, {"odd\x1b[2J.txt", 2048}, {"a", 7}}),
              "  5.2 MB  big.bin\n"
              "    2 KB  \"odd\\x1b[2J.txt\"\n"
              "     7 B  a\n");
}

}  // namespace
}  // namespace vesk::upload
