#include <gtest/gtest.h>

#include "time_zone.hpp"
#include "update/times.hpp"
#include "update/update_state.hpp"

namespace vesk::update {
namespace {

using namespace std::chrono;

using testing::TimeZone;

// 2027-01-15T08:00:00Z
const system_clock::time_point kMoment{seconds(1'800'000'000)};

TEST(Times, WrittenInRfc3339WithTheLocalOffsetAndOnlyTheNeededDigits) {
    struct Case {
        const char* tz;
        system_clock::time_point at;
        std::string text;
    };
    const Case cases[] = {
        {"UTC0", kMoment, "2027-01-15T08:00:00Z"},
        {"UTC0", kMoment + milliseconds(120), "2027-01-15T08:00:00.12Z"},
        {"UTC0", kMoment + nanoseconds(1), "2027-01-15T08:00:00.000000001Z"},
        {"XST-5:30", kMoment + microseconds(500), "2027-01-15T13:30:00.0005+05:30"},
        {"YST3", kMoment - hours(9), "2027-01-14T20:00:00-03:00"},
        {"UTC0", system_clock::time_point(seconds(-1)), "1969-12-31T23:59:59Z"},
    };
    for (const auto& c : cases) {
        TimeZone zone(c.tz);
        EXPECT_EQ(formatTime(c.at), c.text) << c.tz;
        auto back = parseTime(c.text);
        ASSERT_TRUE(back) << c.text;
        EXPECT_EQ(*back, Time(c.at)) << c.text;
    }
    EXPECT_EQ(formatTime(std::nullopt), "0001-01-01T00:00:00Z");
    EXPECT_EQ(parseTime("0001-01-01T00:00:00Z").value(), std::nullopt);
}

TEST(Times, ReadingRefusesWhatIsNotADateTime) {
    for (const char* text :
         {"", "yesterday", "2027-01-15", "2027-01-15T08:00:00", "2027-01-15 08:00:00Z",
          "2027-02-30T08:00:00Z", "2027-01-15T24:00:00Z", "2027-01-15T08:00:00.Z",
          "2027-01-15T08:00:00+0100", "2027-01-15T08:00:00Zjunk"}) {
        EXPECT_FALSE(parseTime(text)) << text;
    }
    EXPECT_EQ(parseTime("2027-01-15T09:00:00.1234567891+01:00").value(),
              Time(kMoment + nanoseconds(123456789)));
}

TEST(UpdateState, WrittenCompactlyWithEveryKeyInOrder) {
    TimeZone zone("UTC0");
    updateState state;
    state.CheckedAt = kMoment;
    state.CheckedBy = "0.3.0";
    versionInfo info;
    info.Latest =
        versionInfo::Release{"1.0.0", "a<b & c>d", versionInfo::Download{"https://x/v", "AB"}};
    info.Current = {"deprecated", "bye"};
    info.Announcement = versionInfo::Notice{"n1", "info", "hello", ""};
    state.Info = info;
    state.SeenNotice = "n1";
    EXPECT_EQ(
        encodeState(state),
        R"({"checked_at":"2027-01-15T08:00:00Z","checked_by":"0.3.0","info":{"latest":{"version":"1.0.0",)"
        R"("notes":"a\u003cb \u0026 c\u003ed","asset":{"url":"https://x/v","sha256":"AB"}},)"
        R"("current":{"status":"deprecated","message":"bye"},)"
        R"("announcement":{"id":"n1","level":"info","message":"hello","link":""}},)"
        R"("notified_at":"0001-01-01T00:00:00Z","seen_announcement":"n1"})");
    EXPECT_EQ(encodeState(updateState{}),
              R"({"checked_at":"0001-01-01T00:00:00Z","checked_by":"","info":null,)"
              R"("notified_at":"0001-01-01T00:00:00Z","seen_announcement":""})");

    updateState back = decodeState(encodeState(state));
    EXPECT_EQ(back.CheckedAt, state.CheckedAt);
    ASSERT_TRUE(back.Info && back.Info->Latest && back.Info->Latest->Asset);
    EXPECT_EQ(back.Info->Latest->Notes, "a<b & c>d");
    EXPECT_EQ(back.Info->Announcement->ID, "n1");
    EXPECT_EQ(back.SeenNotice, "n1");
}

TEST(UpdateState, ReadsWhatItCanOfADamagedFile) {
    updateState state = decodeState(
        R"({"CHECKED_AT":"soon","checked_by":"0.2.0","info":{"latest":{"version":"1.0"},"current":{"status":7}},)"
        R"("notified_at":"2027-01-15T08:00:00Z","seen_announcement":3})");
    EXPECT_FALSE(state.CheckedAt);
    EXPECT_EQ(state.CheckedBy, "0.2.0");
    ASSERT_TRUE(state.Info && state.Info->Latest);
    EXPECT_EQ(state.Info->Latest->Version, "1.0");
    EXPECT_EQ(state.Info->Current.Status, "");
    EXPECT_EQ(state.NotifiedAt, Time(kMoment));
    EXPECT_EQ(state.SeenNotice, "");
    EXPECT_FALSE(decodeState("not json").Info);
}

}  // namespace
}  // namespace vesk::update
