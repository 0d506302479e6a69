// Shell completion offers names from the account: projects, databases and variable names.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "projects_fixture.hpp"
#include "test_paths.hpp"

namespace vesk::testing {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

// Completion stops waiting for the service after 600 ms. This sanitizer build alone takes from
// a quarter of a second to well over one to start on a busy machine (the release build, a few
// milliseconds), so the bound here tells a Tab that gave up from one that hung, not the second
// a user waits at most.
constexpr milliseconds kNoHang{2500};

// The lines in ascending order.
std::string sorted(const std::string& lines) {
    std::vector<std::string> all;
    for (std::size_t at = 0; at < lines.size();) {
        std::size_t end = lines.find('\n', at);
        all.push_back(lines.substr(at, end - at));
        at = end + 1;
    }
    std::sort(all.begin(), all.end());
    std::string out;
    for (const std::string& line : all) out += line + "\n";
    return out;
}

// The names the shell offered: the words, without fish's or zsh's descriptions.
std::string namesOnly(const std::string& out, char separator) {
    std::string names;
    for (std::size_t at = 0; at < out.size();) {
        std::size_t end = out.find('\n', at);
        std::string line = out.substr(at, end - at);
        names += line.substr(0, line.find(separator)) + "\n";
        at = end + 1;
    }
    return names;
}

// A signed-in folder linked to "shop"; the account has two projects and two databases.
class CompletionNames : public ProjectsTest {
  protected:
    void SetUp() override {
        ProjectsTest::SetUp();
        given
            .project({.id = "a1",
                      .name = "shop",
                      .runtimeState = "RUNNING",
                      .env = {{"PORT", "8080"}, {"DEBUG", "1"}}})
            .linkedTo(sandbox.work());
        given.project({.id = "a2", .name = "blog", .env = {{"BLOG_KEY", "x"}}});
        given.database({"db_1", "orders", "postgres", "16"});
        given.database({"db_2", "cache", "redis", ""});
    }

    // Runs a shell script with the built vesk first on PATH, as a user's shell finds it.
    Outcome shell(const std::string& program, const std::string& script) const {
        Launch l = launch({"-c", script});
        l.program = program;
        l.env.erase("VESK_NO_UPDATE_CHECK");
        l.env["PATH"] = fs::path(kVeskBinary).parent_path().string() + ":" + l.env["PATH"];
        l.env["TERM"] = "xterm";
        return runPiped(l);
    }

    // What the shell's completion offers for the words `line` followed by `current`, one a line;
    // `took` is how long the completion itself ran, the loading of the script aside.
    Outcome complete(const std::string& shellName, const std::string& line,
                     const std::string& current, milliseconds* took = nullptr) const {
        const std::string words = "vesk " + line + (line.empty() ? "" : " ") + "'" + current + "'";
        Outcome r;
        if (shellName == "bash") {
            r = shell("/bin/bash",
                      "source <(vesk completion bash)\n"
                      "COMP_WORDS=(" +
                          words +
                          ")\n"
                          "COMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n"
                          "start=$EPOCHREALTIME; _vesk; end=$EPOCHREALTIME\n"
                          "for w in \"${COMPREPLY[@]}\"; do echo \"$w\"; done\n"
                          "echo \"took $start $end\"\n");
        } else if (shellName == "zsh") {
            // Outside a real completion, _describe is stood in for by a function that prints
            // the words of its list, with their descriptions, that begin with the current word.
            r = shell("/usr/bin/zsh",
                      "zmodload zsh/datetime\n"
                      "source <(vesk completion zsh)\n"
                      "_describe() { local item; for item in \"${(@P)${@[-1]}}\"; do "
                      "[[ $item == ${words[CURRENT]}* ]] && print -r -- \"$item\"; done; }\n"
                      "words=(" +
                          words +
                          ")\n"
                          "CURRENT=${#words}\n"
                          "start=$EPOCHREALTIME; _vesk; end=$EPOCHREALTIME\n"
                          "echo \"took $start $end\"\n");
        } else {
            // Fish orders the words itself.
            const std::string typed = "vesk " + line + (line.empty() ? "" : " ") + current;
            r = shell("/usr/bin/fish",
                      "vesk completion fish | source\n"
                      "set start (date +%s.%N); complete -C '" +
                          typed +
                          "'; set end (date +%s.%N)\n"
                          "echo \"took $start $end\"\n");
        }
        const std::size_t last = r.out.rfind("took ");
        if (last == std::string::npos) return r;
        double start = 0, end = 0;
        std::sscanf(r.out.c_str() + last, "took %lf %lf", &start, &end);
        if (took) *took = milliseconds(static_cast<long>((end - start) * 1000));
        r.out.resize(last);
        return r;
    }

    std::size_t accountRequests() const {
        std::size_t n = 0;
        for (const auto& r : service.requests()) {
            if (r.target.starts_with("/apps") || r.target.starts_with("/databases")) ++n;
        }
        return n;
    }
};

TEST_F(CompletionNames, TheHiddenCommandPrintsNamesWithAFewWords) {
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    const Case cases[] = {
        {{"projects"}, "shop\tRUNNING\nblog\tnew\n"},
        {{"databases"}, "orders\tpostgres 16\ncache\tredis\n"},
        {{"variables"}, "DEBUG\t\nPORT\t\n"},
        {{"variables", "--project", "BLOG"}, "BLOG_KEY\t\n"},
        {{"--project=a2", "variables"}, "BLOG_KEY\t\n"},
        {{"variables", "--project", "nope"}, ""},
        {{"nothing"}, ""},
        {{}, ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"__complete"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Launch l = launch(args);
        l.env.erase("VESK_NO_UPDATE_CHECK");
        auto r = runPiped(l);
        EXPECT_EQ(r.out, c.out) << args.back();
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
    // No version check, no notice.
    for (const auto& r : service.requests()) EXPECT_FALSE(r.target.starts_with("/version"));
}

TEST_F(CompletionNames, StaysOutOfTheHelpAndTheFirstList) {
    auto help = vesk({"help"});
    EXPECT_EQ(help.out.find("__complete"), std::string::npos);
    for (const char* name : {"bash", "zsh", "fish"}) {
        auto r = complete(name, "", "_");
        EXPECT_EQ(r.out, "") << name;
        r = complete(name, "", "");
        EXPECT_EQ(r.out.find("__complete"), std::string::npos) << name;
        // Aliases stay out of the first list too.
        const std::string names = "\n" + namesOnly(r.out, name == std::string("zsh") ? ':' : '\t');
        EXPECT_NE(names.find("\nprojects\n"), std::string::npos) << name << r.out;
        EXPECT_NE(names.find("\ninit\n"), std::string::npos) << name << r.out;
        EXPECT_EQ(names.find("\nls\n"), std::string::npos) << name << r.out;
        EXPECT_EQ(names.find("\ncreate\n"), std::string::npos) << name << r.out;
    }
}

// Without a usable session, or when the service fails, nothing is offered, nothing is asked of
// the user, and the session is left as it was: completion never renews or removes it.
TEST_F(CompletionNames, OffersNothingRatherThanTouchTheSession) {
    const std::string before = sandbox.read(sandbox.session());
    // The service refuses the token: no renewal is tried.
    service.script("GET", "/apps", answer(401, R"({"error":{"code":"unauthorized"}})"));
    auto r = runPiped(launch({"__complete", "projects"}));
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(service.requests("POST", "/auth/refresh").empty());
    EXPECT_EQ(sandbox.read(sandbox.session()), before);

    // A token that has run out is not even sent.
    const std::string expired =
        "eyJhbGciOiJIUzI1NiJ9.eyJleHAiOjE2MDAwMDAwMDB9.c2lnbmF0dXJl";  // exp: 2020
    sandbox.signIn(service.api(), expired, "test-refresh");
    const std::size_t asked = service.requests().size();
    r = runPiped(launch({"__complete", "projects"}));
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(service.requests().size(), asked);

    // Signed out.
    fs::remove(sandbox.session());
    r = runPiped(launch({"__complete", "databases"}));
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(service.requests().size(), asked);
    EXPECT_FALSE(fs::exists(sandbox.session()));
}

TEST_F(CompletionNames, AServiceThatDoesNotAnswerCostsUnderASecond) {
    service.always("GET", "/apps", [] {
        local::Reply slow = answer(200, R"({"data":[]})");
        slow.delay = milliseconds(5000);
        return slow;
    }());
    const auto start = steady_clock::now();
    auto r = runPiped(launch({"__complete", "variables", "--project", "shop"}));
    const auto took = std::chrono::duration_cast<milliseconds>(steady_clock::now() - start);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_LT(took, kNoHang);

    // The Tab that asks it, in each shell.
    for (const char* name : {"bash", "zsh", "fish"}) {
        milliseconds tab{-1};
        auto offered = complete(name, "env --project shop unset", "", &tab);
        EXPECT_EQ(offered.out, "") << name;
        EXPECT_EQ(offered.err, "") << name;
        EXPECT_GE(tab.count(), 0) << name;
        EXPECT_LT(tab, kNoHang) << name;
    }
}

struct NameCase {
    std::string line;
    std::string current;
    std::string offered;  // one a line, in the service's order
};

const NameCase kNameCases[] = {
    {"link", "", "shop\nblog\n"},
    {"link", "s", "shop\n"},
    {"link shop", "", ""},
    {"status --project", "", "shop\nblog\n"},
    {"logs -f --project", "b", "blog\n"},
    {"db sql", "", "orders\ncache\n"},
    {"db exec", "c", "cache\n"},
    {"db sql orders", "", ""},
    {"env unset", "", "DEBUG\nPORT\n"},
    {"env rm PORT", "", "DEBUG\nPORT\n"},
    {"env --project blog unset", "", "BLOG_KEY\n"},
    {"env unset --project blog", "B", "BLOG_KEY\n"},
    {"env set", "", ""},
};

TEST_F(CompletionNames, BashZshAndFishOfferTheAccountsNames) {
    for (const NameCase& c : kNameCases) {
        auto bash = complete("bash", c.line, c.current);
        EXPECT_EQ(bash.out, c.offered) << "bash: " << c.line;
        EXPECT_EQ(bash.err, "") << c.line;

        auto zsh = complete("zsh", c.line, c.current);
        EXPECT_EQ(namesOnly(zsh.out, ':'), c.offered) << "zsh: " << c.line << "\n" << zsh.out;
        EXPECT_EQ(zsh.err, "") << c.line;

        auto fish = complete("fish", c.line, c.current);
        EXPECT_EQ(sorted(namesOnly(fish.out, '\t')), sorted(c.offered))
            << "fish: " << c.line << "\n"
            << fish.out;
        EXPECT_EQ(fish.err, "") << c.line;
    }
    // zsh and fish show what each name is.
    EXPECT_EQ(complete("zsh", "db sql", "").out, "orders:postgres 16\ncache:redis\n");
    EXPECT_EQ(complete("fish", "link", "").out, "blog\tnew\nshop\tRUNNING\n");
}

// zsh's own completion system, at a terminal that tmux keeps: what a user sees after Tab.
TEST_F(CompletionNames, ARealZshShowsDescriptions) {
    if (!fs::exists("/usr/bin/tmux") || !fs::exists("/usr/bin/zsh")) {
        GTEST_SKIP() << "tmux and zsh are needed";
    }
    // Types `line` and a Tab, then prints the screen once it shows `until`.
    auto screen = [&](const std::string& line, const std::string& until) {
        return shell("/bin/bash",
                     "sock=vesk-test-$$\n"
                     "trap 'tmux -L $sock kill-server 2>/dev/null' EXIT\n"
                     "tmux -L $sock -f /dev/null new-session -d -x 200 -y 50 'zsh -f'\n"
                     "tmux -L $sock send-keys \"PS1='> '; autoload -U compinit && compinit -u -D "
                     "&& source <(vesk completion zsh) && clear\" Enter\n"
                     "tmux -L $sock send-keys '" +
                         line +
                         "' Tab\n"
                         "for i in $(seq 200); do\n"
                         "    s=$(tmux -L $sock capture-pane -p)\n"
                         "    [[ $s == *'" +
                         until +
                         "'* ]] && break\n"
                         "    sleep 0.05\n"
                         "done\n"
                         "printf '%s\\n' \"$s\"\n");
    };
    auto first = screen("vesk ", "whoami");
    EXPECT_NE(
        first.out.find("deploy      -- upload this folder and deploy it, following the build\n"),
        std::string::npos)
        << first.out;
    EXPECT_NE(first.out.find("link        -- link this folder to a project"), std::string::npos);
    for (const char* hidden : {"ls ", "create", "__complete", "-v"}) {
        EXPECT_EQ(first.out.find(hidden), std::string::npos) << hidden << "\n" << first.out;
    }
    auto databases = screen("vesk db sql ", "redis");
    EXPECT_NE(databases.out.find("orders  -- postgres 16\n"), std::string::npos) << databases.out;
    EXPECT_NE(databases.out.find("cache   -- redis\n"), std::string::npos) << databases.out;
}

TEST_F(CompletionNames, WithTheServiceStoppedNothingIsOfferedAtOnce) {
    service.stop();
    for (const char* name : {"bash", "zsh", "fish"}) {
        for (const NameCase& c : kNameCases) {
            milliseconds took{-1};
            auto r = complete(name, c.line, c.current, &took);
            EXPECT_EQ(r.out, "") << name << ": " << c.line;
            EXPECT_GE(took.count(), 0) << name << ": " << c.line;
            EXPECT_EQ(r.err, "") << name << ": " << c.line;
            EXPECT_LT(took, kNoHang) << name << ": " << c.line;
        }
    }
}

}  // namespace
}  // namespace vesk::testing
