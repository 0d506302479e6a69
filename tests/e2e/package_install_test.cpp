/*
 * Runs the real program to see how vesk behaves once a package manager has installed it. The
 * fixture lays out a prefix with a copy of the binary and a marker file that holds the manager's
 * own command. A test sets the version answer with serviceSays first and then starts a chosen copy
 * through run. Texts are compared whole, so a change of wording in the program shows up here.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "service_fixture.hpp"
#include "test_paths.hpp"

namespace vesk::testing {
namespace {

using nlohmann::json;

const std::string kApt = "sudo apt install --only-upgrade vesk";
// With its capital D this is no command, so the run fails in a known way and a notice before this
// line can be compared exactly.
const std::string kUnknown = "vesk: unknown command \"Deploy\": run vesk help\n";

// The program under test calls itself 0.3.0, so the default version is newer than it; the status
// picks the wording of the notice.
json answer(const std::string& status, const std::string& latest = "9.9.9") {
    return {{"latest",
             {{"version", latest},
              {"notes", "Faster builds."},
              {"asset", {{"url", "https://127.0.0.1:9/vesk"}, {"sha256", "00"}}}}},
            {"current", {{"status", status}, {"message", ""}}},
            {"announcement", nullptr}};
}

// vesk as a package installs it: the program in <prefix>/usr/bin, the package manager's command
// in <prefix>/usr/lib/vesk/update-command.
class PackageInstall : public ServiceTest {
  protected:
    void SetUp() override {
        ServiceTest::SetUp();
        std::filesystem::create_directories(program().parent_path());
        // A copy, not a link: a link would lead back to the build's own folder, which has no
        // marker of this package.
        std::filesystem::copy_file(kVeskBinary, program());
        // The call replaces the whole mode, so the program can be run whatever mode the copy
        // brought along.
        std::filesystem::permissions(program(), static_cast<std::filesystem::perms>(0755));
        sandbox.write(marker(), kApt + "\n");
    }

    std::filesystem::path usr() const { return sandbox.root() / "usr"; }
    std::filesystem::path program() const { return usr() / "bin" / "vesk"; }
    std::filesystem::path marker() const { return usr() / "lib" / "vesk" / "update-command"; }

    void serviceSays(const json& v) {
        service.edit([&](local::State& state) { state.version = v; });
    }

    Outcome run(const std::filesystem::path& path, std::vector<std::string> args,
                bool notices = false) const {
        Launch l = launch(std::move(args));
        l.program = path.string();
        // Notices stay off while this variable is set, so that the other runs compare only the
        // command's own output.
        if (notices) l.env.erase("VESK_NO_UPDATE_CHECK");
        return runPiped(l);
    }

    // Every file below the prefix and its size, to see that nothing was replaced or added.
    std::map<std::string, std::uintmax_t> files() const {
        std::map<std::string, std::uintmax_t> out;
        for (const auto& e : std::filesystem::recursive_directory_iterator(usr())) {
            // A folder counts as 0, since a size is only well defined for regular files; the map
            // sorts by path, so the order of the walk does not matter.
            out[e.path().string()] = e.is_regular_file() ? e.file_size() : 0;
        }
        return out;
    }
};

TEST_F(PackageInstall, UpdatePointsAtThePackageManagerAndChangesNothing) {
    struct Case {
        std::string marker;  // what the package wrote; "/" makes the marker a folder
        std::string err;
    };
    // Only the first line of the marker counts, without the blanks around it: the dnf case loses
    // two leading spaces, a trailing one, the carriage return and its second line. Control
    // characters go but the text between them stays, so the third case shows "]0;owned". An empty
    // marker and one that is a folder still mean a package, with a general hint in place of a
    // command.
    const Case cases[] = {
        {kApt + "\n", "vesk: vesk was installed by a package: run " + kApt + "\n"},
        {"  sudo dnf upgrade vesk \r\nsecond line\n",
         "vesk: vesk was installed by a package: run sudo dnf upgrade vesk\n"},
        {"\x1b]0;owned\x07sudo apt upgrade",
         "vesk: vesk was installed by a package: run ]0;ownedsudo apt upgrade\n"},
        {"", "vesk: vesk was installed by a package: update it with your package manager\n"},
        {"/", "vesk: vesk was installed by a package: update it with your package manager\n"},
    };
    serviceSays(answer("outdated"));
    for (const Case& c : cases) {
        // The case before leaves a file here, and create_directories would fail on it.
        std::filesystem::remove_all(marker());
        if (c.marker == "/") {
            std::filesystem::create_directories(marker());
        } else {
            sandbox.write(marker(), c.marker);
        }
        // Taken after the marker is in place, so that only what the two runs do can make a
        // difference.
        const auto before = files();
        for (bool notices : {false, true}) {
            auto r = run(program(), {"update"}, notices);
            EXPECT_EQ(r.out, "") << c.marker;
            EXPECT_EQ(r.err, c.err);
            EXPECT_EQ(r.status, 1);
        }
        EXPECT_EQ(files(), before);
    }
    // Said without asking the service: it holds offline too.
    EXPECT_EQ(service.requests("GET", "/cli/version").size(), 0u);
}

TEST_F(PackageInstall, CheckStillAnswersInThePackageManagersWords) {
    struct Case {
        json info;
        std::string out;
    };
    // Being outdated is no failure of a check: the answer goes to standard output with status 0.
    // The release notes follow only when there is something newer to install.
    const Case cases[] = {
        {answer("outdated"),
         "vesk 9.9.9 is available (you have 0.3.0): run " + kApt + ".\n\nFaster builds.\n"},
        {answer("ok", "0.3.0"), "vesk 0.3.0 is the latest.\n"},
    };
    for (const Case& c : cases) {
        serviceSays(c.info);
        auto r = run(program(), {"update", "--check"});
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

TEST_F(PackageInstall, NoticesNameThePackageManager) {
    struct Case {
        std::string status;
        std::string line;
    };
    const Case cases[] = {
        {"outdated", "vesk 9.9.9 is out (you have 0.3.0): run " + kApt + ".\n"},
        {"deprecated", "vesk 0.3.0 is deprecated and will stop working: run " + kApt +
                           " to install vesk 9.9.9.\n"},
        {"blocked", "vesk 0.3.0 is no longer supported: run " + kApt + " to install vesk 9.9.9.\n"},
    };
    for (const Case& c : cases) {
        // Keeps state from the case before out of this one; remove just returns false when there
        // is no such file.
        std::filesystem::remove(sandbox.config() / "vesk" / "update.json");
        serviceSays(answer(c.status));
        auto r = run(program(), {"Deploy"}, true);
        EXPECT_EQ(r.err, "\n" + c.line + kUnknown) << c.status;
        EXPECT_EQ(r.status, 1);
    }
}

// The marker goes with the program's real place: a link to the packaged program (a PATH entry of
// the user's) is still the package's, a copy of it elsewhere updates itself.
TEST_F(PackageInstall, ALinkIsThePackagesACopyUpdatesItself) {
    const auto bin = sandbox.root() / "bin";
    std::filesystem::create_directories(bin);
    std::filesystem::create_symlink(program(), bin / "vesk-link");
    // This copy lies outside the package's prefix and no marker is written for it, so it must name
    // its own update command.
    std::filesystem::copy_file(program(), bin / "vesk");
    serviceSays(answer("outdated"));

    auto r = run(bin / "vesk-link", {"update", "--check"});
    EXPECT_EQ(r.out,
              "vesk 9.9.9 is available (you have 0.3.0): run " + kApt + ".\n\nFaster builds.\n");
    r = run(bin / "vesk", {"update", "--check"});
    EXPECT_EQ(r.out,
              "vesk 9.9.9 is available (you have 0.3.0): run vesk update.\n\nFaster "
              "builds.\n");
    r = run(bin / "vesk", {"Deploy"}, true);
    EXPECT_EQ(r.err, "\nvesk 9.9.9 is out (you have 0.3.0): run vesk update.\n" + kUnknown);
}

}  // namespace
}  // namespace vesk::testing
