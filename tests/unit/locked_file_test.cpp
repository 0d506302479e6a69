#include <gtest/gtest.h>

#include <filesystem>

#include "archive_reader.hpp"
#include "base/platform.hpp"
#include "base/read_file.hpp"
#include "file_lock.hpp"
#include "sandbox.hpp"
#include "scan/scan.hpp"

namespace vesk {
namespace {

using testing::Sandbox;

// A file another program holds open without sharing it: the error says so, in those words,
// whether the file is read whole (.gitignore, .env) or packed.
TEST(LockedFile, IsOpenInAnotherProgram) {
    Sandbox sandbox;
    sandbox.write("data.db", "rows");
    sandbox.write("index.html", "<p>hi</p>");
    auto lock = testing::lockFile(sandbox.work() / "data.db");
    if (!lock) GTEST_SKIP() << "no program can lock a file against others here";

    auto read = readWholeFile(sandbox.work() / "data.db", 1024);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().text(), "open " + pathText(sandbox.work() / "data.db") +
                                       ": the file is open in another program");

    scan::FileList files(pathText(sandbox.work()));
    files.add("index.html", 9, false);
    files.add("data.db", 4, false);
    auto packed = testing::packAndRead(files);
    ASSERT_FALSE(packed);
    EXPECT_EQ(packed.error().text(),
              "data.db cannot be read (make it readable, or leave it out in .gitignore): open " +
                  files.abs("data.db") + ": the file is open in another program");

    // A first deployment finds it before anything is made.
    auto scanned = scan::Scan(pathText(sandbox.work()), {.checkReadable = true});
    ASSERT_TRUE(scanned) << scanned.error().text();
    ASSERT_EQ(scanned->Unreadable.size(), 1u);
    EXPECT_EQ(scanned->Unreadable[0].path, "data.db");
    EXPECT_EQ(scanned->Unreadable[0].reason, "the file is open in another program");

    lock.reset();
    EXPECT_TRUE(testing::packAndRead(files));
    scanned = scan::Scan(pathText(sandbox.work()), {.checkReadable = true});
    ASSERT_TRUE(scanned);
    EXPECT_TRUE(scanned->Unreadable.empty());
}

}  // namespace
}  // namespace vesk
