/*
 * Checks replacing the program file with a downloaded one while keeping the previous program as
 * "vesk.old". Each test sets up files in its own sandbox, calls swap with the program and the new
 * file, and then looks at what lies under each name, after success and after a failure of either
 * move.
 */
#include <gtest/gtest.h>

#include "sandbox.hpp"
#include "update/swap.hpp"

namespace vesk::update {
namespace {

TEST(Swap, KeepsThePreviousProgramBesideTheNewOne) {
    testing::Sandbox box;
    auto exe = box.root() / "vesk";
    box.write(exe, "old program");
    // An older leftover already holds the backup name; the swap has to replace it.
    box.write(box.root() / "vesk.old", "older program");
    box.write(box.root() / ".vesk-update-abc", "new program");
    ASSERT_TRUE(swap(exe, box.root() / ".vesk-update-abc"));
    EXPECT_EQ(box.read(exe), "new program");
    EXPECT_EQ(box.read(box.root() / "vesk.old"), "old program");
    EXPECT_FALSE(std::filesystem::exists(box.root() / ".vesk-update-abc"));
}

TEST(Swap, PutsThePreviousProgramBackWhenTheNewOneCannotMoveIn) {
    testing::Sandbox box;
    auto exe = box.root() / "vesk";
    box.write(exe, "old program");
    // The new file was never written, so the swap fails with its name in the error, and no backup
    // may stay behind.
    auto s = swap(exe, box.root() / ".vesk-update-gone");
    ASSERT_FALSE(s);
    EXPECT_NE(s.error().text().find(".vesk-update-gone"), std::string::npos) << s.error().text();
    EXPECT_EQ(box.read(exe), "old program");
    EXPECT_FALSE(std::filesystem::exists(box.root() / "vesk.old"));
}

TEST(Swap, ChangesNothingWhenTheProgramCannotMoveAside) {
    testing::Sandbox box;
    box.write(box.root() / ".vesk-update-abc", "new program");
    ASSERT_FALSE(swap(box.root() / "missing", box.root() / ".vesk-update-abc"));
    EXPECT_EQ(box.read(box.root() / ".vesk-update-abc"), "new program");
    EXPECT_FALSE(std::filesystem::exists(box.root() / "missing"));
}

}  // namespace
}  // namespace vesk::update
