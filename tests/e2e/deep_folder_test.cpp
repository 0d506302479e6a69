/*
 * Builds very deep trees in the work folder, deploys them and compares the paths the service
 * recorded with the paths built. SetUp links that folder to a project and adds a shallow
 * index.html, so both expected lists hold it too. One test stretches the path's length, the other
 * the number of levels.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "deep_folders.hpp"
#include "service_fixture.hpp"
#include "test_paths.hpp"

// Folders deeper than the longest path the system takes deploy like any other.
namespace vesk::testing {
namespace {

class DeepFolder : public ServiceTest {
  protected:
    void SetUp() override {
        ServiceTest::SetUp();
        signIn();
        given.project({.id = "app_1", .name = "web", .subdomain = "web.apps.example.test"})
            .linkedTo(sandbox.work());
        sandbox.write("index.html", "<p>hi</p>\n");
    }

    // The newest deployment's entries, or an empty list when there is none, so that back() is
    // never called on an empty container.
    std::vector<std::string> received() {
        return service.edit([](local::State& state) {
            return state.deployments.empty() ? std::vector<std::string>{}
                                             : state.deployments.back().entries;
        });
    }
};

TEST_F(DeepFolder, FiveKiBDeepDeploysToLive) {
    const std::string name(200, 'd');
    const std::string deep = makeDeepFolders(sandbox.work(), 26, name, "deep.txt", "deep\n");
    DeepTree tree(sandbox.work() / name);
    // 26 names of 200 bytes, 26 slashes and the 8 bytes of deep.txt make 5,234.
    ASSERT_GT(deep.size(), 5120u);

    auto r = vesk({"deploy"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Ready to upload 2 files"), std::string::npos) << r.out;
    EXPECT_TRUE(r.out.ends_with("\n✓ Live: https://web.apps.example.test\n")) << r.out;
    EXPECT_EQ(received(), (std::vector<std::string>{deep, "index.html"}));
}

TEST_F(DeepFolder, ADeepTreeDeploysWithFewDescriptors) {
    // 2,000 levels with a branch every 250: far more folders on the way than descriptors allowed.
    const std::string bottom = makeDeepFolders(sandbox.work(), 2000, "dd", "bottom.txt", "b\n");
    DeepTree tree(sandbox.work() / "dd");
    std::vector<std::string> want = {bottom};
    std::string rel;
    for (int i = 1; i <= 2000; ++i) {
        rel += (i > 1 ? "/" : "") + std::string("dd");
        if (i % 250 != 0) continue;
        writeDeep(sandbox.work(), rel + "/z", "branch.txt", "z\n");
        want.push_back(rel + "/z/branch.txt");
    }
    // Eight branches, at levels 250 to 2,000, with bottom.txt and index.html make the 10 files
    // expected below.
    want.push_back("index.html");
    std::sort(want.begin(), want.end());

    Launch l = launch({});
    l.program = "/bin/sh";
    // The limit set in the shell survives exec, so vesk runs under it; the word after the script
    // becomes $0.
    l.args = {"-c", "ulimit -n 64 && exec \"$0\" deploy", kVeskBinary};
    auto r = runPiped(l);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Ready to upload 10 files"), std::string::npos) << r.out;
    EXPECT_TRUE(r.out.ends_with("\n✓ Live: https://web.apps.example.test\n")) << r.out;
    auto got = received();
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, want);
}

}  // namespace
}  // namespace vesk::testing
