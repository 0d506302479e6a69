#include <filesystem>
#include <regex>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "replies.hpp"
#include "service_fixture.hpp"

// Text that others wrote (a database's rows, a project's address, a cloned folder's names)
// reaches a terminal without the control characters that would drive it.
namespace vesk::testing {
namespace {

namespace fs = std::filesystem;

// Rows as anyone may have written them: a clipboard write (OSC 52), a screen clear, a new window
// title, a carriage return, a C1 control (CSI), a delete, and the tabs and line ends that stay.
const std::string kRows =
    "id\tnote\n"
    "1\tcopy\x1b]52;c;ZWNobyBwd25lZA==\x07me\n"
    "2\tgone\x1b[2J\x1b]0;title\x07here\r\n"
    "3\tcsi\xc2\x9b"
    "31mred\x7f!";
const std::string kShown =
    "id\tnote\n"
    "1\tcopy]52;c;ZWNobyBwd25lZA==me\n"
    "2\tgone[2J]0;titlehere\n"
    "3\tcsi31mred!\n";

// What a terminal shows, with the line ends it writes for "\n" put back.
std::string lines(const std::string& shown) {
    return std::regex_replace(shown, std::regex("\r\n"), "\n");
}

// Any byte below a space but tab and line feed, DEL, or a C1 control written in UTF-8.
bool hasControls(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7f) return true;
        if (c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
            return true;
        }
    }
    return false;
}

class OthersText : public ServiceTest {
  protected:
    void SetUp() override {
        ServiceTest::SetUp();
        signIn();
        given.database({"db_1", "main", "postgres", "16"});
    }

    void scriptRows() {
        service.script("POST", "/databases/db_1/query",
                       answer(200, nlohmann::json{{"output", kRows}}.dump()));
    }
};

TEST_F(OthersText, DbSqlAtATerminalShowsRowsWithoutControlsAndPipesThemExactly) {
    struct Case {
        const char* what;
        bool outputToTerminal;
        bool stdinPipe;
        std::string out;  // on the terminal's screen when it shows the output, else piped
    };
    const Case cases[] = {
        {"all at a terminal", true, false, kShown},
        {"output at a terminal, input piped", true, true, kShown},
        // A console at the keyboard does not make the output one: a pipe gets every byte.
        {"input at a terminal, output piped", false, false, kRows + "\n"},
    };
    for (const auto& c : cases) {
        scriptRows();
        Launch l = launch({"db", "sql", "main", "select", "*", "from", "notes"});
        l.outputToTerminal = c.outputToTerminal;
        l.stdinPipe = c.stdinPipe;
        TerminalRun run(l);
        Outcome r = run.finish();
        EXPECT_EQ(r.err, "") << c.what;
        EXPECT_EQ(r.status, 0) << c.what;
        if (c.outputToTerminal) {
            const std::string shown = lines(run.echoed());
            EXPECT_EQ(shown, c.out) << c.what;
            EXPECT_FALSE(hasControls(shown)) << c.what;
        } else {
            EXPECT_TRUE(r.out == c.out) << c.what << "\n" << r.out;
        }
    }

    // Piped all the way, as a script reads it: the bytes the service sent.
    scriptRows();
    Outcome piped = vesk({"db", "sql", "main", "select", "*", "from", "notes"});
    EXPECT_EQ(piped.status, 0);
    EXPECT_TRUE(piped.out == kRows + "\n") << piped.out;
}

TEST_F(OthersText, TheLiveAddressIsShownWithoutControls) {
    given
        .project({.id = "app_1",
                  .name = "web",
                  .subdomain = "web\x1b]0;owned\x07\x1b[2J.apps.example.test\r"})
        .linkedTo(sandbox.work());
    sandbox.write("index.html", "<h1>hi</h1>\n");
    for (bool terminal : {false, true}) {
        Launch l = launch({"deploy", "--yes"});
        l.outputToTerminal = terminal;
        l.env["NO_COLOR"] = "1";
        TerminalRun run(l);
        Outcome r = run.finish();
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string out = terminal ? lines(run.echoed()) : r.out;
        EXPECT_TRUE(out.ends_with("\n✓ Live: https://web]0;owned[2J.apps.example.test\n")) << out;
        EXPECT_FALSE(hasControls(out)) << out;
    }
}

TEST_F(OthersText, AnErrorQuotingANameFromTheFolderHasNoControls) {
    given.project({.id = "app_1", .name = "web"});
    // A cloned folder whose name carries a title change and a carriage return, and whose
    // .vesk is a file, so that the link cannot be written there.
    const fs::path folder = sandbox.work() / "repo\x1b]0;owned\x07\r";
    fs::create_directories(folder);
    sandbox.write(folder / ".vesk", "not a folder\n");
    Launch l = launch({"link", "web"});
    l.cwd = folder;
    Outcome r = runPiped(l);
    EXPECT_EQ(r.status, 1);
    const std::string shownFolder = (sandbox.work() / "repo]0;owned").string();
    EXPECT_TRUE(r.err.starts_with("vesk: mkdir " + shownFolder + "/.vesk: ")) << r.err;
    EXPECT_TRUE(r.err.ends_with("\n")) << r.err;
    EXPECT_FALSE(hasControls(r.err)) << r.err;
    EXPECT_TRUE(fs::is_regular_file(folder / ".vesk"));
}

}  // namespace
}  // namespace vesk::testing
