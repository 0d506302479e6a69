/*
 * Runs vesk against a local service and checks the update notices and announcements it prints on
 * standard error, together with the state file it keeps between runs. A test sets the service's
 * answer, writes a state file as if left by an earlier run, or both; then it runs a command and
 * compares the error output, the number of version requests and the stored state. State file and
 * request log carry over from run to run within a test, so the order of runs matters, and expire()
 * ages the stored answer where the next run has to ask again.
 */
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <fstream>
#include <regex>

#include "base/platform.hpp"
#include "service_fixture.hpp"

namespace vesk::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using Clock = std::chrono::system_clock;

// Commands are matched by case, so "Deploy" fails with this line and status 1. Notices come before
// it on standard error, which is why expectations read as notice + kUnknown.
const std::string kUnknown = "vesk: unknown command \"Deploy\": run vesk help\n";

// The default latest version is above the 0.3.0 these tests run. A nullptr for `announcement` or
// `latest` becomes a JSON null, and braced pairs that begin with a string become an object.
json answer(const std::string& status, const std::string& message = "",
            const json& announcement = nullptr,
            const json& latest = {{"version", "0.4.0"}, {"notes", ""}}) {
    return {{"latest", latest},
            {"current", {{"status", status}, {"message", message}}},
            {"announcement", announcement}};
}

json notice(const std::string& id, const std::string& level, const std::string& message,
            const std::string& link = "") {
    return {{"id", id}, {"level", level}, {"message", message}, {"link", link}};
}

// Whole seconds in UTC, whatever the zone of the machine running the tests. A result such as
// "2026-12-18T09:30:00Z" takes 20 characters, so the buffer has room to spare.
std::string utc(Clock::time_point t) {
    std::time_t secs = Clock::to_time_t(t);
    std::tm tm{};
    gmtime_r(&secs, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

class Notices : public ServiceTest {
  protected:
    // With the configuration folder gone vesk remembers nothing, so the folders are made before
    // the first run. The base class goes first, as it prepares the fixture this builds on.
    void SetUp() override {
        ServiceTest::SetUp();
        std::filesystem::create_directories(stateFile().parent_path());
    }

    std::filesystem::path stateFile() const { return sandbox.config() / "vesk" / "update.json"; }

    // The answer stays in force for later requests until the next call replaces it.
    void serviceSays(const json& v) {
        service.edit([&](local::State& state) { state.version = v; });
    }

    // vesk with the check turned on (the sandbox turns it off for every other test).
    Outcome run(std::vector<std::string> args, const Env& extra = {}) const {
        Launch l = launch(std::move(args));
        l.env.erase("VESK_NO_UPDATE_CHECK");
        l.env["TZ"] = "UTC";
        // Applied last, so a test can replace the UTC zone or put VESK_NO_UPDATE_CHECK back.
        for (const auto& [k, v] : extra) l.env[k] = v;
        return runPiped(l);
    }

    // Counts from the start of the service, not from the last run, so a test with several runs
    // compares against a running total.
    std::size_t asked() const { return service.requests("GET", "/cli/version").size(); }

    // A state file as an earlier run would have left it.
    void prepare(const json& info, std::chrono::hours checkedAgo, const std::string& notified,
                 const std::string& seen = "", const std::string& by = "0.3.0") const {
        // The ordered type writes the keys in the order they are added here, which is also the
        // order vesk writes them in.
        nlohmann::ordered_json state;
        state["checked_at"] = utc(Clock::now() - checkedAgo);
        state["checked_by"] = by;
        state["info"] = info;
        state["notified_at"] = notified;
        state["seen_announcement"] = seen;
        sandbox.write(stateFile(), state.dump());
    }

    // Makes the stored answer older than the time it may be used for.
    void expire() const {
        auto state = nlohmann::ordered_json::parse(sandbox.read(stateFile()));
        // Seven hours is past the six an answer may be used for. notified_at and seen_announcement
        // stay as they were, so the next run asks again but still knows what it has shown.
        state["checked_at"] = utc(Clock::now() - 7h);
        sandbox.write(stateFile(), state.dump());
    }

    json stored() const { return json::parse(sandbox.read(stateFile())); }
};

TEST_F(Notices, AskTheServiceWithoutTokenAndRememberItsAnswer) {
    signIn();
    serviceSays(answer("outdated"));
    auto r = run({"Deploy"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "\nvesk 0.4.0 is out (you have 0.3.0): run vesk update.\n" + kUnknown);
    EXPECT_EQ(r.status, 1);

    auto requests = service.requests("GET", "/cli/version");
    ASSERT_EQ(requests.size(), 1u);
    // The comparison is exact, so the order of the parameters counts: arch, os, version.
    EXPECT_EQ(requests[0].target, "/cli/version?arch=" + std::string(archName()) +
                                      "&os=" + std::string(osName()) + "&version=0.3.0");
    // signIn() left a token at hand, so the empty header shows it was held back, not that there
    // was none to send.
    EXPECT_EQ(requests[0].header("Authorization"), "");
    EXPECT_TRUE(requests[0].header("User-Agent").starts_with("vesk/0.3.0 ("))
        << requests[0].header("User-Agent");

    struct stat st {};
    ASSERT_EQ(stat(stateFile().c_str(), &st), 0);
    // The mask keeps the permission bits and drops the file type; 0600 lets the owner alone read
    // and write.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::string text = sandbox.read(stateFile());
    auto state = nlohmann::ordered_json::parse(text);
    // Parsing with kept key order and dumping without spaces gives back the same bytes only if the
    // file was compact. A plain json would sort "current" before "latest" and never match.
    EXPECT_EQ(state.dump(), text) << "compact";
    std::vector<std::string> keys;
    for (const auto& item : state.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"checked_at", "checked_by", "info", "notified_at",
                                              "seen_announcement"}));
    EXPECT_EQ(state["checked_by"], "0.3.0");
    // The service sent no "asset", yet the file holds one as null: what is stored is written from
    // the fields vesk read, not copied from the reply.
    EXPECT_EQ(state["info"].dump(),
              R"({"latest":{"version":"0.4.0","notes":"","asset":null},)"
              R"("current":{"status":"outdated","message":""},"announcement":null})");
    EXPECT_EQ(state["seen_announcement"], "");
    // The fraction may be missing but may not end in a zero: ".25Z" matches, ".250Z" does not.
    const std::regex rfc3339(R"re(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d*[1-9])?Z)re");
    EXPECT_TRUE(std::regex_match(state["checked_at"].get<std::string>(), rfc3339)) << text;
    EXPECT_TRUE(std::regex_match(state["notified_at"].get<std::string>(), rfc3339)) << text;

    // The stored answer is fresh and the notice was just shown: no request, no notice.
    r = run({"Deploy"});
    EXPECT_EQ(r.err, kUnknown);
    EXPECT_EQ(asked(), 1u);
}

TEST_F(Notices, TimesCarryTheLocalOffset) {
    serviceSays(answer("outdated"));
    // A POSIX TZ counts the offset westward, so "-5:30" is a zone five and a half hours ahead of
    // UTC, which the times write as +05:30.
    run({"Deploy"}, {{"TZ", "XST-5:30"}});
    auto state = stored();
    for (const char* key : {"checked_at", "notified_at"}) {
        EXPECT_TRUE(std::regex_match(
            state[key].get<std::string>(),
            std::regex(R"re(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d*[1-9])?\+05:30)re")))
            << state[key];
    }
}

TEST_F(Notices, OutdatedAtMostOncePerDay) {
    struct Case {
        std::string notified;
        bool shown;
    };
    // 25 and 23 hours lie on either side of the one-day limit; the first date is so old that the
    // notice is due.
    const Case cases[] = {
        {"0001-01-01T00:00:00Z", true},
        {utc(Clock::now() - 25h), true},
        {utc(Clock::now() - 23h), false},
    };
    for (const auto& c : cases) {
        prepare(answer("outdated"), 1h, c.notified);
        auto r = run({"Deploy"});
        EXPECT_EQ(
            r.err,
            (c.shown ? "\nvesk 0.4.0 is out (you have 0.3.0): run vesk update.\n" : "") + kUnknown)
            << c.notified;
        EXPECT_EQ(r.status, 1);
        // notified_at changes exactly when the notice is printed. Were it renewed on silent runs
        // too, frequent use would put the notice off forever.
        EXPECT_EQ(stored()["notified_at"] != c.notified, c.shown) << c.notified;
    }
    EXPECT_EQ(asked(), 0u) << "a fresh stored answer needs no request";
}

TEST_F(Notices, StoredAnswerIsUsedForSixHoursBySameVersion) {
    // Stored and served answers differ in status and version, so the printed line alone tells
    // which was used: "deprecated" with 0.4.0 is the stored one, "no longer supported" with 0.9.0
    // the new one.
    serviceSays(answer("blocked", "", nullptr, {{"version", "0.9.0"}}));
    const std::string storedLine =
        "\nvesk 0.3.0 is deprecated and will stop working: run vesk update to install vesk "
        "0.4.0.\n";
    const std::string askedLine =
        "\nvesk 0.3.0 is no longer supported: run vesk update to install vesk 0.9.0.\n";
    struct Case {
        std::chrono::hours ago;
        std::string by;
        bool withInfo;
        std::string err;
    };
    // The first case meets every condition for using the stored answer. Each of the others breaks
    // just one: the age, the version that asked, or the answer being there at all.
    const Case cases[] = {
        {5h, "0.3.0", true, storedLine},
        {7h, "0.3.0", true, askedLine},
        {1h, "0.2.0", true, askedLine},
        {1h, "0.3.0", false, askedLine},
    };
    std::size_t before = asked();
    for (const auto& c : cases) {
        prepare(c.withInfo ? answer("deprecated") : json(nullptr), c.ago, "0001-01-01T00:00:00Z",
                "", c.by);
        auto r = run({"Deploy"});
        EXPECT_EQ(r.err, c.err + kUnknown) << c.ago.count() << " " << c.by;
        bool wasAsked = c.err == askedLine;
        EXPECT_EQ(asked(), before + (wasAsked ? 1 : 0));
        before = asked();
        if (wasAsked) {
            EXPECT_EQ(stored()["checked_by"], "0.3.0");
        }
    }
}

TEST_F(Notices, DeprecatedAndBlockedAfterEveryCommand) {
    struct Case {
        json info;
        std::string lines;
    };
    // Control characters are dropped and the rest is kept, so an escape sequence loses its ESC but
    // leaves "[31m" as plain text. A message of nothing but control characters prints no second
    // line. The literal for 1.0.0 is split because \x07 would otherwise take in the "0" after it.
    // Status words are matched by case: "Blocked" prints nothing.
    const Case cases[] = {
        {answer("deprecated", "Support ends\x1b[31m on 1 May.\r"),
         "vesk 0.3.0 is deprecated and will stop working: run vesk update to install vesk 0.4.0.\n"
         "Support ends[31m on 1 May.\n"},
        {answer("blocked", "This version talks an old protocol.", nullptr,
                {{"version",
                  "1.\x07"
                  "0.0"}}),
         "vesk 0.3.0 is no longer supported: run vesk update to install vesk 1.0.0.\n"
         "This version talks an old protocol.\n"},
        {answer("blocked", "\x1b\x7f"),
         "vesk 0.3.0 is no longer supported: run vesk update to install vesk 0.4.0.\n"},
        {answer("outdated", "", nullptr, nullptr),
         "vesk  is out (you have 0.3.0): run vesk update.\n"},
        {answer("dev", "from source"), ""},
        {answer("Blocked", "some text"), ""},
    };
    for (const auto& c : cases) {
        // Without this the notified_at of an earlier case would silence the outdated one.
        std::filesystem::remove(stateFile());
        serviceSays(c.info);
        for (int round = 0; round < 2; ++round) {
            auto r = run({"Deploy"});
            bool every = c.info["current"]["status"] != "outdated";
            // The second round is silent for "outdated" alone, since its day has not passed. Where
            // nothing is due, the blank line that leads the notices is missing as well.
            std::string expected = (round == 0 || every) && !c.lines.empty() ? "\n" + c.lines : "";
            EXPECT_EQ(r.err, expected + kUnknown) << c.info.dump() << " round " << round;
            EXPECT_EQ(r.status, 1);
            expire();
        }
    }
}

TEST_F(Notices, AnnouncementsOncePerIdButCriticalEveryTime) {
    struct Step {
        json announcement;
        std::string line;  // empty: nothing is printed
    };
    // The steps share one state file, so their order matters. Only the last id is remembered: a1
    // is silent right after itself but shown again once others have come between. "critical"
    // prints "Important" and ignores the remembered id, "warning" prints "Warning", and other
    // levels, "Critical" among them, count as a notice shown once.
    const Step steps[] = {
        {notice("a1", "warning", "Builds are slow today.", "https://status.example/a1"),
         "Warning: Builds are slow today. https://status.example/a1"},
        {notice("a1", "warning", "Builds are slow today.", "https://status.example/a1"), ""},
        {notice("a2", "info", "New regions\x1b]0;x\x07 are open."),
         "Notice: New regions]0;x are open."},
        {notice("a3", "Critical", "Odd letter case."), "Notice: Odd letter case."},
        {notice("a3", "Critical", "Odd letter case."), ""},
        {notice("a4", "critical", "Rotate your tokens.",
                "https://status.example/\x1b"
                "a4"),
         "Important: Rotate your tokens. https://status.example/a4"},
        {notice("a4", "critical", "Rotate your tokens.",
                "https://status.example/\x1b"
                "a4"),
         "Important: Rotate your tokens. https://status.example/a4"},
        {nullptr, ""},
        {notice("a5", "emergency", "Unknown levels are notices."),
         "Notice: Unknown levels are notices."},
        {notice("a1", "warning", "Builds are slow today."), "Warning: Builds are slow today."},
    };
    for (const auto& step : steps) {
        serviceSays(answer("ok", "", step.announcement));
        auto r = run({"Deploy"});
        EXPECT_EQ(r.err, (step.line.empty() ? "" : "\n" + step.line + "\n") + kUnknown)
            << step.announcement.dump();
        if (!step.announcement.is_null()) {
            // The id is remembered for critical announcements too, although that does not silence
            // them.
            EXPECT_EQ(stored()["seen_announcement"], step.announcement["id"]);
        }
        // Otherwise the next step would be answered from the file and never see its own
        // announcement.
        expire();
    }
}

TEST_F(Notices, StatusLinesComeBeforeTheAnnouncement) {
    serviceSays(answer("deprecated", "Please move on.", notice("x", "critical", "Read this.")));
    auto r = run({"Deploy"});
    EXPECT_EQ(
        r.err,
        "\nvesk 0.3.0 is deprecated and will stop working: run vesk update to install vesk 0.4.0.\n"
        "Please move on.\n"
        "Important: Read this.\n" +
            kUnknown);
}

TEST_F(Notices, SlowServiceCostsAtMostThreeSeconds) {
    // The stored answer is too old to use, but its notice would be due. Silence below therefore
    // also shows that vesk does not fall back on an old answer when the check fails.
    prepare(answer("outdated"), 7h, "0001-01-01T00:00:00Z");
    std::string before = sandbox.read(stateFile());
    service.script("GET", "/cli/version",
                   {200, answer("blocked", "too slow").dump(), 10s, "application/json", {}});
    auto start = std::chrono::steady_clock::now();
    auto r = run({"Deploy"});
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, kUnknown);
    EXPECT_EQ(r.status, 1);
    // The lower bound shows the run really waited for the service, with a little slack under three
    // seconds. The upper one leaves time for starting the process and is still far below the
    // ten-second answer.
    EXPECT_GE(took, 2900ms);
    EXPECT_LT(took, 5s);
    EXPECT_EQ(sandbox.read(stateFile()), before) << "a failed check writes nothing";
}

TEST_F(Notices, FailedCheckIsSilentAndWritesNothing) {
    service.script("GET", "/cli/version",
                   {500, R"({"error":"down for maintenance"})", 0ms, "application/json", {}});
    auto r = run({"Deploy"});
    EXPECT_EQ(r.err, kUnknown);
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(std::filesystem::exists(stateFile()));

    // A status of 200 is not enough: a body that is not JSON counts as a failed check, just like
    // the 500 above.
    service.script("GET", "/cli/version", {200, "<html>not json</html>", 0ms, "text/html", {}});
    r = run({"Deploy"});
    EXPECT_EQ(r.err, kUnknown);
    EXPECT_FALSE(std::filesystem::exists(stateFile()));

    // Nobody listens on a stopped service's port.
    local::Service gone;
    // Starting the service finds a port that was free, and stopping it leaves that port with
    // nobody behind it, so the connection fails.
    int port = gone.start();
    gone.stop();
    r = run({"Deploy"}, {{"VESK_API_URL", "http://127.0.0.1:" + std::to_string(port) + "/api/v1"}});
    EXPECT_EQ(r.err, kUnknown);
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(std::filesystem::exists(stateFile()));
}

TEST_F(Notices, TurnedOffByAnyNonEmptyValue) {
    // An old answer with status "blocked" would bring both a request and a notice if the check
    // ran, so the silence below comes from the variable.
    prepare(answer("blocked", "stop"), 7h, "0001-01-01T00:00:00Z");
    std::string before = sandbox.read(stateFile());
    // The value is not interpreted: "0", "false" and a single space turn the check off as "1"
    // does.
    for (const char* value : {"1", "0", "false", " "}) {
        auto r = run({"Deploy"}, {{"VESK_NO_UPDATE_CHECK", value}});
        EXPECT_EQ(r.err, kUnknown) << value;
    }
    EXPECT_EQ(asked(), 0u);
    EXPECT_EQ(sandbox.read(stateFile()), before);

    std::filesystem::remove(stateFile());
    auto r = run({"Deploy"}, {{"VESK_NO_UPDATE_CHECK", "1"}});
    EXPECT_FALSE(std::filesystem::exists(stateFile()));

    // Set but empty counts as not set.
    serviceSays(answer("blocked"));
    r = run({"Deploy"}, {{"VESK_NO_UPDATE_CHECK", ""}});
    EXPECT_EQ(
        r.err,
        "\nvesk 0.3.0 is no longer supported: run vesk update to install vesk 0.4.0.\n" + kUnknown);
    EXPECT_EQ(asked(), 1u);
}

TEST_F(Notices, NoneAfterHelpVersionOrNothing) {
    serviceSays(answer("blocked", "stop"));
    // The first element spells out its type because the bare braces after it have none of their
    // own and take it from there. It is also the run without any arguments.
    for (std::vector<std::string> args : {std::vector<std::string>{},
                                          {"help"},
                                          {"-h"},
                                          {"--help"},
                                          {"version"},
                                          {"-v"},
                                          {"--version"}}) {
        auto r = run(args);
        EXPECT_EQ(r.err, "") << (args.empty() ? "" : args[0]);
        EXPECT_EQ(r.status, 0);
    }
    EXPECT_EQ(asked(), 0u);
    EXPECT_FALSE(std::filesystem::exists(stateFile()));
}

// What promises to send nothing sends no version check either: a dry run, and the completion
// script a shell's start-up file asks for. Any other command with the same state asks.
TEST_F(Notices, NoneAfterWhatSendsNothing) {
    signIn();
    serviceSays(answer("outdated"));
    // The stored answer is too old and its notice is due, so a command that checks would both ask
    // and print, as whoami does below.
    prepare(answer("outdated"), 7h, "0001-01-01T00:00:00Z");
    const std::string before = sandbox.read(stateFile());
    sandbox.write("index.html", "<h1>hi</h1>\n");
    const struct {
        std::vector<std::string> args;
        int status;
    } quiet[] = {
        {{"deploy", "--dry-run"}, 0},
        {{"deploy", "--yes", "--json", "--dry-run"}, 0},
        {{"deploy", "--dry-run", "--why", "index.html"}, 0},
        {{"deploy", "--dry-run", "missing-folder"}, 1},
        {{"completion", "bash"}, 0},
        {{"completion", "zsh"}, 0},
        {{"completion", "fish"}, 0},
    };
    for (const auto& c : quiet) {
        auto r = run(c.args);
        // The missing folder makes its dry run fail, and even then no check is made.
        EXPECT_EQ(r.status, c.status) << c.args.back() << r.err;
        EXPECT_EQ(r.err.find("vesk 0.4.0 is out"), std::string::npos) << c.args.back() << r.err;
    }
    EXPECT_EQ(asked(), 0u);
    EXPECT_EQ(sandbox.read(stateFile()), before);

    // The counterpart to the loop: same state, but a command that does send, so it asks once and
    // prints the notice.
    auto r = run({"whoami"});
    EXPECT_EQ(r.err, "\nvesk 0.4.0 is out (you have 0.3.0): run vesk update.\n");
    EXPECT_EQ(asked(), 1u);
    // "--dry-run" after "--" is a folder's name, not the option: a deploy, which checks.
    expire();
    r = run({"deploy", "--", "--dry-run"});
    // The request goes out because expire() aged the answer, but no notice comes with it: the
    // whoami run has just set notified_at.
    EXPECT_EQ(r.err, "vesk: folder \"--dry-run\" does not exist\n");
    EXPECT_EQ(asked(), 2u);
}

TEST_F(Notices, ADryRunDoesNotWaitOnAServiceThatNeverAnswers) {
    prepare(answer("outdated"), 7h, "0001-01-01T00:00:00Z");
    sandbox.write("index.html", "<h1>hi</h1>\n");
    // Listening, so a connection would be taken in and then wait for an answer forever.
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ASSERT_GE(listener, 0);
    // The port stays zero, which lets the system choose a free one; getsockname() below reads back
    // which it was.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The system completes connections on a listening socket by itself and queues them until
    // accept(), so a client would connect and then wait.
    ASSERT_EQ(listen(listener, 8), 0);
    socklen_t size = sizeof address;
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);
    const Env silent{{"VESK_API_URL",
                      "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/api/v1"}};
    for (const auto& args : {std::vector<std::string>{"deploy", "--dry-run"},
                             std::vector<std::string>{"completion", "bash"}}) {
        auto r = run(args, silent);
        EXPECT_EQ(r.status, 0) << args[0] << r.err;
    }
    // Nobody came: no connection is waiting to be taken.
    EXPECT_LT(accept(listener, nullptr, nullptr), 0);
    // The socket is non-blocking, so accept() returns at once. EAGAIN means the queue was empty,
    // which tells this apart from accept() failing for another reason.
    EXPECT_EQ(errno, EAGAIN);
    close(listener);
}

TEST_F(Notices, FollowTheOutputOfACommandThatSucceeded) {
    serviceSays(answer("blocked", "stop"));
    // The command's own text goes to standard output and the notice to standard error, so a script
    // reading the output never gets the notice mixed in.
    auto r = run({"unlink"});
    EXPECT_EQ(r.out, "This folder is not linked.\n");
    EXPECT_EQ(
        r.err,
        "\nvesk 0.3.0 is no longer supported: run vesk update to install vesk 0.4.0.\nstop\n");
    EXPECT_EQ(r.status, 0);
}

TEST_F(Notices, WithoutConfigurationFolderAskEveryTime) {
    std::filesystem::remove_all(sandbox.config());
    serviceSays(answer("outdated"));
    for (int i = 0; i < 2; ++i) {
        auto r = run({"Deploy"});
        // Nothing could be remembered, so the outdated notice comes again too.
        EXPECT_EQ(r.err, "\nvesk 0.4.0 is out (you have 0.3.0): run vesk update.\n" + kUnknown);
    }
    EXPECT_EQ(asked(), 2u);
    // vesk does not create the missing folder just to remember an answer.
    EXPECT_FALSE(std::filesystem::exists(sandbox.config()));
}

TEST_F(Notices, DamagedStateCountsAsEmpty) {
    serviceSays(answer("outdated"));
    // In turn: no text, JSON cut short, a list where an object belongs, and an object whose date
    // can't be read and whose status is a number. None of them stops the command. Each leads to a
    // new request, and the notice is shown as if none had been before.
    for (const char* text :
         {"", "{", "[1,2]", R"({"checked_at":"yesterday","info":{"current":{"status":7}}})"}) {
        sandbox.write(stateFile(), text);
        auto r = run({"Deploy"});
        EXPECT_EQ(r.err, "\nvesk 0.4.0 is out (you have 0.3.0): run vesk update.\n" + kUnknown)
            << text;
        // The damaged file has been replaced by a whole one, so the damage lasts for one run only.
        EXPECT_EQ(stored()["checked_by"], "0.3.0");
    }
}

}  // namespace
}  // namespace vesk::testing
