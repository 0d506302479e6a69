#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/format.hpp"
#include "deep_folders.hpp"
#include "os/cores.hpp"
#include "os/folder_chain.hpp"
#include "sandbox.hpp"
#include "scan/scan.hpp"

namespace vesk::scan {
namespace {

using os::FolderChain;
using os::usableCores;

namespace fs = std::filesystem;
using testing::Sandbox;
using Skipped = std::map<std::string, int>;
using Names = std::vector<std::string>;

Names rels(const ScanResult& r) {
    Names out;
    for (const auto f : r.Files) out.push_back(std::string(f.Rel));
    return out;
}

ScanResult scan(const fs::path& root) {
    auto r = Scan(root.string());
    if (!r) ADD_FAILURE() << r.error().text();
    return r ? std::move(*r) : ScanResult{};
}

TEST(Scan, WalksDepthFirstInByteOrder) {
    Sandbox s;
    for (const char* f :
         {"\xc3\xa9t\xc3\xa9.txt", "a.txt", "a-b", "a/x", "a/B/y", "_u", "Z", "b/c/d/e.js"}) {
        s.write(f, "x");
    }
    auto r = scan(s.work());
    EXPECT_EQ(rels(r), (Names{"Z", "_u", "a/B/y", "a/x", "a-b", "a.txt", "b/c/d/e.js",
                              "\xc3\xa9t\xc3\xa9.txt"}));
    EXPECT_TRUE(r.Skipped.empty());
    EXPECT_EQ(r.Files.abs(r.Files[2].Rel), (s.work() / "a" / "B" / "y").string());
}

TEST(Scan, RecordsSizeAndExecuteBits) {
    Sandbox s;
    s.write("plain", std::string(1234, 'p'));
    s.write("empty", "");
    for (const auto& [name, mode] :
         {std::pair{"run", 0755}, {"owner-x", 0700}, {"other-x", 0641}, {"group-x", 0654}}) {
        s.write(name, "#!/bin/sh\n");
        ASSERT_EQ(chmod((s.work() / name).c_str(), static_cast<mode_t>(mode)), 0);
    }
    auto r = scan(s.work());
    ASSERT_EQ(rels(r), (Names{"empty", "group-x", "other-x", "owner-x", "plain", "run"}));
    EXPECT_EQ(r.Files[0].Size, 0);
    EXPECT_FALSE(r.Files[0].Exec);
    EXPECT_TRUE(r.Files[1].Exec);
    EXPECT_TRUE(r.Files[2].Exec);
    EXPECT_TRUE(r.Files[3].Exec);
    EXPECT_EQ(r.Files[4].Size, 1234);
    EXPECT_FALSE(r.Files[4].Exec);
    EXPECT_TRUE(r.Files[5].Exec);
}

TEST(Scan, EnvironmentFilesButTheExamples) {
    Sandbox s;
    for (const char* f :
         {".env", ".env.local", ".env.production", ".env.example", "example.env", ".env.sample",
          ".env.template", ".env.dist", "api/.env", "api/.env.example"}) {
        s.write(f, "K=V\n");
    }
    auto r = scan(s.work());
    EXPECT_EQ(rels(r), (Names{".env.dist", ".env.example", ".env.sample", ".env.template",
                              "api/.env.example", "example.env"}));
    EXPECT_EQ(r.Skipped, (Skipped{{".env", 2}, {".env.local", 1}, {".env.production", 1}}));
}

TEST(Scan, JunkFilesAnywhereCaseSensitive) {
    Sandbox s;
    for (const char* dir : {"", "deep/er/"}) {
        for (const char* f :
             {"debug.log", "mod.pyc", ".app.swp", ".DS_Store", "Thumbs.db", "LOG.LOG"}) {
            s.write(std::string(dir) + f, "x");
        }
    }
    auto r = scan(s.work());
    EXPECT_EQ(rels(r), (Names{"LOG.LOG", "deep/er/LOG.LOG"}));
    EXPECT_EQ(r.Skipped, (Skipped{{".DS_Store", 2},
                                  {".app.swp", 2},
                                  {"Thumbs.db", 2},
                                  {"debug.log", 2},
                                  {"mod.pyc", 2}}));
}

TEST(Scan, PythonEnvironmentsNamedEnv) {
    Sandbox s;
    s.write("env/pyvenv.cfg", "home = /usr/bin\n");
    s.write("env/lib/site.py", "x");
    s.write("tools/env/notes.txt", "a plain folder named env");
    s.write("myenv/pyvenv.cfg", "home = /usr/bin\n");
    s.write("api/env/pyvenv.cfg", "x");
    auto r = scan(s.work());
    EXPECT_EQ(rels(r), (Names{"myenv/pyvenv.cfg", "tools/env/notes.txt"}));
    EXPECT_EQ(r.Skipped, (Skipped{{"env/", 2}}));
}

TEST(Scan, SkippedFoldersCountOnceByNameAndAreNeverEntered) {
    Sandbox s;
    s.write("node_modules/a/index.js", "x");
    s.write("web/node_modules/b/index.js", "x");
    s.write("web/app/node_modules/c/index.js", "x");
    s.write(".git/HEAD", "ref");
    s.write("vendor/lib.php", "x");
    s.write("web/app/main.js", "x");
    // What lies inside a skipped folder is not even looked at: a link loop there is harmless.
    fs::create_directory_symlink(".", s.work() / "node_modules" / "loop");
    auto r = scan(s.work());
    EXPECT_EQ(rels(r), (Names{"web/app/main.js"}));
    EXPECT_EQ(r.Skipped, (Skipped{{".git/", 1}, {"node_modules/", 3}, {"vendor/", 1}}));
}

TEST(Scan, TheScannedFolderItselfIsNeverLeftOut) {
    for (const char* root : {"node_modules", "vendor", "env", ".git", "dist"}) {
        Sandbox s;
        s.write(std::string(root) + "/pyvenv.cfg", "x");
        s.write(std::string(root) + "/.gitignore", std::string(root) + "\n");
        s.write(std::string(root) + "/lib/index.js", "x");
        auto r = scan(s.work() / root);
        EXPECT_EQ(rels(r), (Names{".gitignore", "lib/index.js", "pyvenv.cfg"})) << root;
        EXPECT_TRUE(r.Skipped.empty()) << root;
    }
}

struct IgnoreCase {
    const char* gitignore;
    Names tree;
    Names files;
    Skipped skipped;
};

TEST(Scan, GitignorePatterns) {
    // A folder named dist at the top, a file named dist and a folder named dist further down.
    const Names folderOnTop = {"dist/a.js", "lib/dist", "web/dist/b.js"};
    // A file named dist at the top, a folder and a file named dist further down.
    const Names fileOnTop = {"dist", "lib/dist/c.js", "web/dist"};
    const IgnoreCase cases[] = {
        {"dist/\n", folderOnTop, {".gitignore", "lib/dist"}, {{"dist/", 2}}},
        {"dist/\n", fileOnTop, {".gitignore", "dist", "web/dist"}, {{"dist/", 1}}},
        {"/dist\n", folderOnTop, {".gitignore", "lib/dist", "web/dist/b.js"}, {{"dist/", 1}}},
        {"/dist\n", fileOnTop, {".gitignore", "lib/dist/c.js", "web/dist"}, {{"dist", 1}}},
        {"dist\n", folderOnTop, {".gitignore"}, {{"dist", 1}, {"dist/", 2}}},
        {"dist\n", fileOnTop, {".gitignore"}, {{"dist", 2}, {"dist/", 1}}},
        // Negation lines are dropped: nothing comes back.
        {"*.tmp\n!keep.tmp\n*.log\n!keep.log\n",
         {"a.tmp", "keep.tmp", "keep.log", "main.c"},
         {".gitignore", "main.c"},
         {{"a.tmp", 1}, {"keep.log", 1}, {"keep.tmp", 1}}},
        // "**/" goes, and the rest is anchored by its inner "/".
        {"**/cache/*.bin\n",
         {"cache/a.bin", "cache/a.txt", "cache/sub/b.bin", "web/cache/c.bin"},
         {".gitignore", "cache/a.txt", "cache/sub/b.bin", "web/cache/c.bin"},
         {{"a.bin", 1}}},
        {"logs/*.txt\n",
         {"logs/a.txt", "logs/old/a.txt", "app/logs/a.txt"},
         {".gitignore", "app/logs/a.txt", "logs/old/a.txt"},
         {{"a.txt", 1}}},
        // A malformed pattern matches nothing and raises nothing.
        {"[abc\n", {"[abc", "a", "b"}, {".gitignore", "[abc", "a", "b"}, {}},
        // Patterns are tried on what is left after the fixed rules, which count first.
        {"*.log\nnode_modules\n",
         {"a.log", "node_modules/x.js"},
         {".gitignore"},
         {{"a.log", 1}, {"node_modules/", 1}}},
    };
    for (const auto& c : cases) {
        Sandbox s;
        s.write(".gitignore", c.gitignore);
        for (const auto& f : c.tree) s.write(f, "x");
        auto r = scan(s.work());
        EXPECT_EQ(rels(r), c.files) << c.gitignore;
        EXPECT_EQ(r.Skipped, c.skipped) << c.gitignore;
    }
}

TEST(Scan, OnlyTheRootGitignoreCounts) {
    Sandbox s;
    s.write("sub/.gitignore", "secret.txt\n*\n");
    s.write("sub/secret.txt", "x");
    auto r = scan(s.work());
    EXPECT_EQ(rels(r), (Names{"sub/.gitignore", "sub/secret.txt"}));
}

TEST(Scan, LinksAndSpecialFilesAreNeitherUploadedNorCounted) {
    Sandbox s;
    s.write("real.txt", "x");
    s.write("dir/inside.txt", "x");
    fs::create_symlink("real.txt", s.work() / "link.txt");
    fs::create_symlink("real.txt", s.work() / ".env");  // a link with a left-out name: not counted
    fs::create_directory_symlink("dir", s.work() / "linked-dir");
    fs::create_directory_symlink("/", s.work() / "node_modules");
    fs::create_symlink("missing", s.work() / "dangling");
    ASSERT_EQ(mkfifo((s.work() / "pipe").c_str(), 0644), 0);
    auto r = scan(s.work());
    EXPECT_EQ(rels(r), (Names{"dir/inside.txt", "real.txt"}));
    EXPECT_TRUE(r.Skipped.empty());
}

TEST(Scan, EmptyFolder) {
    Sandbox s;
    auto r = scan(s.work());
    EXPECT_TRUE(r.Files.empty());
    EXPECT_TRUE(r.Skipped.empty());
}

TEST(Scan, RootGivenThroughALinkOrAsARelativePath) {
    Sandbox s;
    s.write("app/src/main.go", "x");
    fs::create_directory_symlink(s.work() / "app", s.root() / "app-link");
    auto r = scan(s.root() / "app-link");
    EXPECT_EQ(rels(r), (Names{"src/main.go"}));
    EXPECT_EQ(r.Files.abs(r.Files[0].Rel), (s.root() / "app-link" / "src" / "main.go").string());

    auto r2 = scan(s.work() / "app" / "");
    ASSERT_EQ(r2.Files.size(), 1u);
    EXPECT_EQ(r2.Files.abs(r2.Files[0].Rel), (s.work() / "app" / "src" / "main.go").string());

    auto cwd = fs::current_path();
    fs::current_path(s.work() / "app");
    auto here = Scan(".");
    fs::current_path(cwd);
    ASSERT_TRUE(here);
    ASSERT_EQ(here->Files.size(), 1u);
    EXPECT_EQ(here->Files.abs(here->Files[0].Rel), "src/main.go");
}

TEST(Scan, MissingRootIsAnError) {
    Sandbox s;
    auto missing = (s.work() / "nope").string();
    auto r = Scan(missing);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), "lstat " + missing + ": no such file or directory");
}

// Runs the scan in a child process once `prepare` has set the child up (false: it could not),
// and returns what `describe` makes of the outcome, or "child failed".
std::string scanInChild(const fs::path& root, const std::function<bool()>& prepare,
                        const std::function<std::string(const Result<ScanResult>&)>& describe) {
    int report[2];
    if (pipe(report) != 0) return "pipe failed";
    pid_t child = fork();
    if (child == 0) {
        close(report[0]);
        if (!prepare()) _exit(3);
        std::string text = describe(Scan(root.string()));
        if (write(report[1], text.data(), text.size()) < 0) _exit(4);
        _exit(0);
    }
    close(report[1]);
    std::string text;
    char buf[512];
    ssize_t n;
    while ((n = read(report[0], buf, sizeof buf)) > 0)
        text.append(buf, static_cast<std::size_t>(n));
    close(report[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child failed";
    return text;
}

// Runs the scan as the unprivileged user "nobody" when the tests run as root (root can list any
// folder), and returns the error text, or "" when the scan succeeded.
std::string scanAsUser(const fs::path& root) {
    return scanInChild(
        root, [] { return geteuid() != 0 || (setgid(65534) == 0 && setuid(65534) == 0); },
        [](const Result<ScanResult>& r) { return r ? std::string() : r.error().text(); });
}

TEST(Scan, AFolderThatCannotBeListedEndsTheScan) {
    Sandbox s;
    s.write("a.txt", "x");
    s.write("locked/secret.txt", "x");
    s.write("node_modules/locked/x.js", "x");
    s.write("z/after.txt", "x");
    for (const auto& p : {s.root(), s.work()})
        fs::permissions(p, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(s.work() / "locked", fs::perms::none);
    fs::permissions(s.work() / "node_modules" / "locked", fs::perms::none);
    EXPECT_EQ(scanAsUser(s.work()),
              "open " + (s.work() / "locked").string() + ": permission denied");

    // A locked folder that is left out is never opened.
    fs::rename(s.work() / "locked", s.work() / "coverage");
    EXPECT_EQ(scanAsUser(s.work()), "");
}

TEST(Scan, TheFirstFolderInWalkOrderThatCannotBeListedIsTheError) {
    // Folders are read ahead of the walk on other threads: a later folder's failure, found
    // first, must not stand in for an earlier one's, nor end the scan before the walk gets there.
    Sandbox s;
    for (int i = 0; i < 60; ++i) s.write(format("f%02d/a/x.txt", i), "x");
    for (const auto& p : {s.root(), s.work()})
        fs::permissions(p, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(s.work() / "f40", fs::perms::none);
    EXPECT_EQ(scanAsUser(s.work()), "open " + (s.work() / "f40").string() + ": permission denied");
    fs::permissions(s.work() / "f07" / "a", fs::perms::none);
    EXPECT_EQ(scanAsUser(s.work()),
              "open " + (s.work() / "f07" / "a").string() + ": permission denied");
}

// Every entry below `rel` in the walk's order, each folder's entries in ascending byte order and
// a folder's own entries before the next one's: files as they are, folders with "/" after them.
void walkInOrder(const fs::path& root, const std::string& rel, Names& out) {
    Names names;
    for (const auto& e : fs::directory_iterator(rel.empty() ? root : root / rel))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
        std::string child = rel.empty() ? name : rel + "/" + name;
        if (fs::is_directory(root / child)) {
            out.push_back(child + "/");
            walkInOrder(root, child, out);
        } else {
            out.push_back(child);
        }
    }
}

TEST(Scan, AWideTreeReadOnSeveralThreadsComesOutInWalkOrder) {
    // More subfolders in one folder than are posted to be read ahead at once.
    Sandbox s;
    s.write(".gitignore", "*.tmp\nbuild/\n");
    for (int i = 0; i < 300; ++i) {
        std::string top = format("p%03d", 299 - i);
        s.write(top + "/index.js", std::string(static_cast<std::size_t>(i), 'x'));
        s.write(top + "/" + (i % 2 ? "a" : "z") + "/deep/f.txt", "x");
        if (i % 3 == 0) s.write(top + "/node_modules/dep/i.js", "x");
        if (i % 5 == 0) s.write(top + "/build/out.js", "x");
        if (i % 7 == 0) s.write(top + "/cache.tmp", "x");
        if (i % 11 == 0) s.write(top + "/.env", "x");
        if (i % 13 == 0) fs::create_directories(s.work() / top / "empty");
    }
    Names all;
    walkInOrder(s.work(), "", all);
    Names kept, leftOut;
    Skipped skipped;
    for (const auto& p : all) {
        const std::string name =
            fs::path(p.ends_with('/') ? p.substr(0, p.size() - 1) : p).filename().string();
        const bool out =
            name == "node_modules" || name == "build" || name == ".env" || name.ends_with(".tmp");
        const bool under = std::any_of(leftOut.begin(), leftOut.end(), [&](const auto& l) {
            return l.ends_with('/') && p.starts_with(l);
        });
        if (under) continue;
        if (out) {
            leftOut.push_back(p);
            ++skipped[name + (p.ends_with('/') ? "/" : "")];
        } else if (!p.ends_with('/')) {
            kept.push_back(p);
        }
    }

    auto r = Scan(s.work().string(), {.recordLeftOut = true});
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(rels(*r), kept);
    EXPECT_EQ(r->Skipped, skipped);
    Names recorded;
    for (const auto& e : r->LeftOut) recorded.push_back(e.path);
    EXPECT_EQ(recorded, leftOut);
    for (const auto f : r->Files) {
        if (f.Rel.ends_with("index.js")) {
            EXPECT_EQ(f.Size, 299 - std::stoi(std::string(f.Rel.substr(1, 3)))) << f.Rel;
        }
    }
}

TEST(Scan, FoldersDeeperThanTheLongestPathAreWalked) {
    Sandbox s;
    // 25 folders of 200 bytes: the deepest files lie some 5 KiB of path below the work folder.
    const std::string name(200, 'd');
    const std::string deepFile = testing::makeDeepFolders(s.work(), 25, name, "bottom.txt", "low");
    testing::DeepTree tree(s.work() / name);
    std::string rel;
    for (int i = 0; i < 20; ++i) rel += (i ? "/" : "") + name;
    testing::writeDeep(s.work(), rel + "/side", "x.js", "side");
    testing::writeDeep(s.work(), rel + "/node_modules", "y.js", "skipped");
    testing::writeDeep(s.work(), rel, "middle.txt", "mid");
    s.write("top.txt", "top");
    ASSERT_GT(deepFile.size(), 5000u);

    auto r = scan(s.work());
    EXPECT_EQ(rels(r), (Names{deepFile, rel + "/middle.txt", rel + "/side/x.js", "top.txt"}));
    EXPECT_EQ(r.Skipped, (Skipped{{"node_modules/", 1}}));
    ASSERT_EQ(r.Files.size(), 4u);
    EXPECT_EQ(r.Files[0].Size, 3);
    EXPECT_EQ(r.Files.abs(r.Files[0].Rel), (s.work() / deepFile).string());
}

// The scan's outcome in a child process that may hold only `descriptors` open files at once.
std::string scanWithFewDescriptors(const fs::path& root, rlim_t descriptors) {
    return scanInChild(
        root,
        [&] {
            struct rlimit limit {
                descriptors, descriptors
            };
            return setrlimit(RLIMIT_NOFILE, &limit) == 0;
        },
        [](const Result<ScanResult>& r) {
            return r ? std::to_string(r->Files.size()) + " files" : r.error().text();
        });
}

TEST(Scan, ADeepTreeHoldsFewDescriptors) {
    Sandbox s;
    // 2,000 levels, with a branch every 100 levels: coming back up to take each branch opens
    // folders that were closed on the way down.
    testing::makeDeepFolders(s.work(), 2000, "dd", "bottom.txt", "b");
    testing::DeepTree tree(s.work() / "dd");
    std::string rel;
    for (int i = 1; i <= 2000; ++i) {
        rel += (i > 1 ? "/" : "") + std::string("dd");
        if (i % 100 == 0) testing::writeDeep(s.work(), rel + "/z", "branch.txt", "z");
    }
    // The walk and each thread that reads folders ahead of it hold their own few.
    const unsigned threads = std::min(usableCores(), 4u);
    const rlim_t limit = std::max<rlim_t>(24, 8 + threads * FolderChain::kOpenAtMost);
    EXPECT_EQ(scanWithFewDescriptors(s.work(), limit), "21 files");
}

TEST(Scan, AHugeSkippedFolderCostsNothing) {
    Sandbox s;
    s.write("index.js", "x");
    // 100,000 files below node_modules, mostly hard links so that making them is quick.
    for (int d = 0; d < 100; ++d) {
        auto dir = s.work() / "node_modules" / ("pkg" + std::to_string(d));
        s.write(dir / "f0.js", "x");
        std::string first = (dir / "f0.js").string(), prefix = (dir / "f").string();
        for (int f = 1; f < 1000; ++f)
            ASSERT_EQ(link(first.c_str(), (prefix + std::to_string(f) + ".js").c_str()), 0);
    }
    // What the scan looked at, as it reports it (every 256 entries), rather than a time that
    // a busy machine can stretch.
    auto scan = [](const fs::path& root) {
        std::int64_t looked = 0;
        auto r = Scan(root.string(), {.onSeen = [&](std::int64_t n) { looked = n; }});
        EXPECT_TRUE(r);
        return std::make_pair(looked, r ? r->Files.size() : 0);
    };
    auto [whole, wholeCount] = scan(s.work() / "node_modules");
    auto [skipped, kept] = scan(s.work());
    EXPECT_EQ(wholeCount, 100000u);
    EXPECT_GE(whole, 100000 - 256);
    EXPECT_EQ(kept, 1u);
    // The skipped tree is one directory entry: nothing below it is looked at.
    EXPECT_EQ(skipped, 0);
}

TEST(Scan, TellsHowManyEntriesItHasLookedAt) {
    Sandbox s;
    for (int i = 0; i < 300; ++i) s.write("a/f" + std::to_string(i), "");
    for (int i = 0; i < 300; ++i) s.write("b/g" + std::to_string(i), "");
    s.write("node_modules/x.js", "");
    std::vector<std::int64_t> seen;
    auto r = Scan(s.work().string(), {.onSeen = [&](std::int64_t n) { seen.push_back(n); }});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Files.size(), 600u);
    // 603 entries: the folders a, b and node_modules and the 600 files.
    EXPECT_EQ(seen, (std::vector<std::int64_t>{256, 512}));
}

}  // namespace
}  // namespace vesk::scan
