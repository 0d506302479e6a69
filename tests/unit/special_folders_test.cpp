/*
 * Checks how folders are recognised on a real file system and where the home folder is looked up.
 * The first test builds folders in a sandbox and compares different spellings of them; the second
 * reads variables from a fake platform, so the machine's own environment plays no part.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "fakes.hpp"
#include "os/special_folders.hpp"
#include "sandbox.hpp"

namespace vesk::testing {
namespace {

namespace fs = std::filesystem;

TEST(SpecialFolders, AFolderIsToldByWhatItIsNotHowItIsSpelled) {
    Sandbox sandbox;
    const fs::path home = sandbox.root() / u8"Ana Müller";
    fs::create_directories(home / "shop");
    fs::create_directories(sandbox.root() / "elsewhere");

    EXPECT_TRUE(os::sameFolder(home, home));
    // "shop" has to exist, as the path goes through it before ".." leads back.
    EXPECT_TRUE(os::sameFolder(home, home / "shop" / ".."));
    EXPECT_TRUE(os::sameFolder(home / ".", home / "shop" / ".." / "."));
    EXPECT_FALSE(os::sameFolder(home, home / "shop"));
    EXPECT_FALSE(os::sameFolder(home, sandbox.root() / "elsewhere"));
    EXPECT_FALSE(os::sameFolder(home / "gone", home / "gone")) << "nothing there is no folder";
    sandbox.write(home / "notes.txt", "n\n");
    EXPECT_FALSE(os::sameFolder(home / "notes.txt", home / "notes.txt")) << "a file is none";

    const fs::path root = home.root_path();
    EXPECT_TRUE(os::isFileSystemRoot(root)) << root;
    // The root's parent is the root itself, so surplus ".." steps do no harm. Seven are enough
    // while home lies at most seven levels deep.
    EXPECT_TRUE(os::isFileSystemRoot(home / ".." / ".." / ".." / ".." / ".." / ".." / ".."));
    EXPECT_FALSE(os::isFileSystemRoot(home));
    EXPECT_FALSE(os::isFileSystemRoot(sandbox.root()));
    EXPECT_FALSE(os::isFileSystemRoot(home / "gone"));
    EXPECT_FALSE(os::isFileSystemRoot(fs::path()));
}

TEST(SpecialFolders, TheHomeFolderIsTheOneTheSystemNames) {
    FakePlatform platform;
    // Linux names it in HOME, Windows in USERPROFILE.
    platform.vars["HOME"] = platform.vars["USERPROFILE"] = "/home/Ana Müller";
    EXPECT_EQ(os::homeFolder(platform), utf8Path("/home/Ana Müller"));
}

}  // namespace
}  // namespace vesk::testing
