/*
 * Writes, finds and removes the link between a folder and an app, kept in .vesk/project.json,
 * within a sandbox folder. writeLink writes below the working folder of the context, linkedApp
 * starts there and climbs until a folder holds a usable link, and removeLink is given the folder
 * directly. The fixture's at() moves the working folder of one shared context, so later calls
 * through t.ctx go on from the folder set last.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "create/link_file.hpp"
#include "fakes.hpp"
#include "file_modes.hpp"
#include "sandbox.hpp"

namespace vesk::create {
namespace {

namespace fs = std::filesystem;
using testing::Sandbox;
using testing::TestContext;

class LinkFile : public ::testing::Test {
  protected:
    // A context whose working folder is `rel` below the sandbox's work folder.
    TestContext& at(const fs::path& rel) {
        // An empty path is kept apart because joining it would add a trailing separator, and the
        // Folder compared with folder("") would then differ in its text.
        t.platform.cwd = rel.empty() ? sandbox.work() : sandbox.work() / rel;
        fs::create_directories(t.platform.cwd);
        return t;
    }
    std::string folder(const fs::path& rel) {
        return rel.empty() ? sandbox.work().string() : (sandbox.work() / rel).string();
    }

    Sandbox sandbox;
    TestContext t;
};

TEST_F(LinkFile, WritesFourLinesWithoutFinalLineEnd) {
    ASSERT_TRUE(writeLink(at("").ctx, Link{"a1", "web"}));
    EXPECT_EQ(sandbox.read(sandbox.work() / ".vesk/project.json"),
              "{\n  \"id\": \"a1\",\n  \"name\": \"web\"\n}");
    // modeBits may give nothing, and then the check of the mode is passed over.
    if (auto bits = testing::modeBits(sandbox.work() / ".vesk")) {
        EXPECT_EQ(*bits, 0755u);
    }
    if (auto bits = testing::modeBits(sandbox.work() / ".vesk/project.json")) {
        EXPECT_EQ(*bits, 0644u);
    }
    // No temporary file may stay behind beside the finished link.
    EXPECT_FALSE(fs::exists(sandbox.work() / ".vesk/project.json.tmp"));

    // Written with the program's JSON rules, and replacing the earlier link.
    ASSERT_TRUE(writeLink(t.ctx, Link{"a2", "<café> & \"q\""}));
    EXPECT_EQ(sandbox.read(sandbox.work() / ".vesk/project.json"),
              "{\n  \"id\": \"a2\",\n  \"name\": \"\\u003ccafé\\u003e \\u0026 \\\"q\\\"\"\n}");
    // Reading undoes the escapes, so the name comes back exactly as it was given.
    auto found = linkedApp(t.ctx);
    EXPECT_EQ(found.ID, "a2");
    EXPECT_EQ(found.Name, "<café> & \"q\"");
}

TEST_F(LinkFile, FolderInTheWayIsAnError) {
    // A plain file holds the name the folder needs, and the error has to mention it.
    sandbox.write(".vesk", "not a folder");
    auto s = writeLink(at("").ctx, Link{"a1", "web"});
    ASSERT_FALSE(s);
    EXPECT_NE(s.error().text().find(".vesk"), std::string::npos) << s.error().text();
}

TEST_F(LinkFile, FoundFromSubfoldersAndTheNearestWins) {
    sandbox.write(".vesk/project.json", R"({"id":"top","name":"Top","other":1})");
    auto found = linkedApp(at("src/deep").ctx);
    EXPECT_EQ(found.ID, "top");
    EXPECT_EQ(found.Name, "Top");
    // Folder is the one that contains .vesk, not .vesk itself and not the working folder.
    EXPECT_EQ(found.Folder, folder(""));

    sandbox.write("src/.vesk/project.json", R"({"id":"inner","name":"Inner"})");
    // The context still stands in src/deep, so the climb meets src before the top folder.
    found = linkedApp(t.ctx);
    EXPECT_EQ(found.ID, "inner");
    EXPECT_EQ(found.Folder, folder("src"));
}

TEST_F(LinkFile, DamagedOrEmptyLinksCountAsAbsentAtTheirLevel) {
    sandbox.write(".vesk/project.json", R"({"id":"parent","name":"P"})");
    // A link counts only with an id that is a text and not empty. Each of these lacks one in its
    // own way, and the search goes on to the parent instead of failing or returning a half-filled
    // link.
    const char* damaged[] = {
        "not json at all",
        R"({"name":"no id"})",
        R"({"id":"","name":"empty id"})",
        R"({"id":42})",
        R"(["a1"])",
        "null",
        "",
    };
    for (const char* text : damaged) {
        sandbox.write("sub/.vesk/project.json", text);
        auto found = linkedApp(at("sub").ctx);
        EXPECT_EQ(found.ID, "parent") << text;
        EXPECT_EQ(found.Folder, folder("")) << text;
    }
    // A folder where the file should be is unreadable and hides nothing either.
    fs::remove(sandbox.work() / "sub/.vesk/project.json");
    fs::create_directories(sandbox.work() / "sub/.vesk/project.json");
    EXPECT_EQ(linkedApp(t.ctx).ID, "parent");
}

// Finding no link is not an error: the result is an ordinary value with empty fields.
TEST_F(LinkFile, NoLinkAnywhereGivesThreeEmptyStrings) {
    auto found = linkedApp(at("a/b").ctx);
    EXPECT_EQ(found.ID, "");
    EXPECT_EQ(found.Name, "");
    EXPECT_EQ(found.Folder, "");
}

TEST_F(LinkFile, RemovingKeepsOtherFiles) {
    ASSERT_TRUE(writeLink(at("").ctx, Link{"a1", "web"}));
    sandbox.write(".vesk/notes.txt", "mine");
    // Only project.json goes, because notes.txt still needs the folder.
    ASSERT_TRUE(removeLink(folder("")));
    EXPECT_FALSE(fs::exists(sandbox.work() / ".vesk/project.json"));
    EXPECT_TRUE(fs::exists(sandbox.work() / ".vesk/notes.txt"));

    // With the other file gone and the link written anew, removing the link empties .vesk, and the
    // folder is removed as well.
    fs::remove(sandbox.work() / ".vesk/notes.txt");
    ASSERT_TRUE(writeLink(t.ctx, Link{"a1", "web"}));
    ASSERT_TRUE(removeLink(folder("")));
    EXPECT_FALSE(fs::exists(sandbox.work() / ".vesk"));
}

}  // namespace
}  // namespace vesk::create
