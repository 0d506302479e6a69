/*
 * Covers the helpers behind following logs and deployments: picking the log lines not shown yet,
 * telling when a deployment has ended, reading one from JSON, and shortening a commit for display.
 */
#include <gtest/gtest.h>

#include "commands/follow.hpp"
#include "commands/status.hpp"

namespace vesk::commands {
namespace {

using Lines = std::vector<std::string>;

// Lines are matched by the longest end of the previous answer that begins the current one, and
// what follows it is new. For x a x a and then x a x b, the overlap is x a, leaving x b. One case
// differs: an answer shorter than the previous one and equal to its tail is shown whole, not
// swallowed as already seen.
TEST(NewLines, ShowEachLineOnce) {
    struct Case {
        const char* what;
        Lines previous, current, want;
    };
    const Case cases[] = {
        {"nothing shown yet", {}, {"a", "b"}, {"a", "b"}},
        {"both empty", {}, {}, {}},
        {"unchanged", {"a", "b", "c"}, {"a", "b", "c"}, {}},
        {"grown", {"a", "b", "c"}, {"a", "b", "c", "d", "e"}, {"d", "e"}},
        {"sliding window", {"a", "b", "c", "d"}, {"c", "d", "e", "f"}, {"e", "f"}},
        {"window moved by one", {"a", "b", "c"}, {"b", "c", "d"}, {"d"}},
        {"longest overlap wins", {"x", "a", "x", "a"}, {"x", "a", "x", "b"}, {"x", "b"}},
        {"no overlap", {"a", "b"}, {"x", "y"}, {"x", "y"}},
        {"shorter answer wholly the tail", {"a", "b", "c", "d"}, {"c", "d"}, {"c", "d"}},
        {"shorter answer overlapping in part", {"a", "b", "c", "d"}, {"d", "e"}, {"e"}},
        {"emptied log", {"a"}, {}, {}},
        {"bytes, not letters, compared", {"Build"}, {"build", "x"}, {"build", "x"}},
        {"repeated lines growing", {"x", "x"}, {"x", "x", "x"}, {"x"}},
    };
    for (const Case& c : cases) EXPECT_EQ(newLines(c.previous, c.current), c.want) << c.what;
}

// The state is compared exactly: lower case or a trailing space means not done.
TEST(Deployment, DoneOnlyForTheThreeEndStates) {
    const std::pair<const char*, bool> cases[] = {
        {"READY", true}, {"FAILED", true},    {"CANCELLED", true}, {"ready", false},
        {"", false},     {"BUILDING", false}, {"QUEUED", false},   {"READY ", false},
    };
    for (const auto& [state, done] : cases) {
        Deployment d;
        d.State = state;
        EXPECT_EQ(d.done(), done) << state;
    }
}

// A key the struct does not know, such as "extra", is ignored and does not fail the decoding.
TEST(Deployment, ReadsTheServiceKeys) {
    Deployment d;
    ASSERT_TRUE(json::decode(R"({"ID":"d1","state":"FAILED","commit":"abc","commit_message":"fix",
        "user_message":"npm failed","reason":"exit 1","created_at":"2024-01-01T00:00:00Z",
        "queue_ahead":3,"extra":true})",
                             d));
    EXPECT_EQ(d.ID, "d1");
    EXPECT_EQ(d.State, "FAILED");
    EXPECT_EQ(d.Commit, "abc");
    EXPECT_EQ(d.CommitMessage, "fix");
    EXPECT_EQ(d.UserMessage, "npm failed");
    EXPECT_EQ(d.Reason, "exit 1");
    EXPECT_EQ(d.CreatedAt, "2024-01-01T00:00:00Z");
    EXPECT_EQ(d.QueueAhead, 3);

    // A null queue_ahead leaves the optional empty, which keeps "not told" apart from 0. A number
    // sent as a string is an error and is not converted.
    Deployment idle;
    ASSERT_TRUE(json::decode(R"({"id":"d2","queue_ahead":null})", idle));
    EXPECT_FALSE(idle.QueueAhead.has_value());
    EXPECT_FALSE(json::decode(R"({"queue_ahead":"3"})", idle));
}

// Seven bytes or fewer come back unchanged, so a short or empty commit needs no check by the
// caller.
TEST(ShortCommit, FirstSevenBytes) {
    const std::pair<const char*, const char*> cases[] = {
        {"0123456789abcdef0123456789abcdef01234567", "0123456"},
        {"01234567", "0123456"},
        {"0123456", "0123456"},
        {"abc", "abc"},
        {"", ""},
    };
    for (const auto& [commit, want] : cases) EXPECT_EQ(shortCommit(commit), want) << commit;
}

}  // namespace
}  // namespace vesk::commands
