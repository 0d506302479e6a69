/*
 * Converts between moments and RFC 3339 text, with an empty Time standing for the zero time in
 * both directions. formatTime adds the local offset to the moment before splitting it into
 * calendar fields, and parseTime subtracts the written offset to get back to UTC. Text written in
 * one time zone therefore reads back as the same moment in another.
 */
#include "update/times.hpp"

#include <ctime>

#include "base/format.hpp"
#include "base/local_time.hpp"

namespace vesk::update {

namespace {

using namespace std::chrono;

constexpr std::string_view kZeroTime = "0001-01-01T00:00:00Z";

bool digits(std::string_view text, std::size_t at, std::size_t count, int& out) {
    // Checked before any character is read, so callers may pass a position past the end and simply
    // get false.
    if (at + count > text.size()) return false;
    out = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        out = out * 10 + (text[i] - '0');
    }
    return true;
}

Error badTime(std::string_view text) {
    return Error("cannot read " + std::string(text) + " as a date and time");
}

}  // namespace

std::string formatTime(const Time& time) {
    if (!time) return std::string(kZeroTime);
    auto since = time->time_since_epoch();
    // floor rounds towards the past, which keeps the fraction positive before 1970: a quarter of a
    // second before the epoch gives -1 second and 750000000 nanoseconds.
    auto secs = floor<seconds>(since);
    auto nanos = duration_cast<nanoseconds>(since - secs).count();
    long offset = utcOffsetAt(static_cast<std::time_t>(secs.count()));
    // Not a true UTC moment any more, only a way to make the calendar types yield local fields:
    // 23:30 UTC with an offset of 7200 reads as 01:30 on the next day.
    sys_seconds shifted{secs + seconds(offset)};
    auto day = floor<days>(shifted);
    year_month_day date{day};
    hh_mm_ss clock{shifted - day};

    std::string out =
        format("%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(date.year()),
               static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
               static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
               static_cast<int>(clock.seconds().count()));
    if (nanos != 0) {
        // The padding to nine digits keeps leading zeros: 5000000 nanoseconds become 005000000,
        // then 005 once the trailing zeros go.
        std::string fraction = format("%09lld", static_cast<long long>(nanos));
        fraction.erase(fraction.find_last_not_of('0') + 1);
        out += "." + fraction;
    }
    if (offset == 0) {
        out += "Z";
    } else {
        // The sign is taken off before dividing, so both parts print as positive: -12600 gives 210
        // minutes and then -03:30.
        long minutes = (offset < 0 ? -offset : offset) / 60;
        out += format("%c%02ld:%02ld", offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
    }
    return out;
}

Result<Time> parseTime(std::string_view text) {
    if (text == kZeroTime) return Time{};
    int y, mo, d, h, mi, s;
    // The shortest valid text is 19 characters of date and time plus a Z; testing for 20 here
    // keeps the fixed positions below within bounds.
    if (!digits(text, 0, 4, y) || text.size() < 20 || text[4] != '-' || !digits(text, 5, 2, mo) ||
        text[7] != '-' || !digits(text, 8, 2, d) || text[10] != 'T' || !digits(text, 11, 2, h) ||
        text[13] != ':' || !digits(text, 14, 2, mi) || text[16] != ':' || !digits(text, 17, 2, s)) {
        return std::unexpected(badTime(text));
    }
    std::size_t at = 19;
    long long nanos = 0;
    if (at < text.size() && text[at] == '.') {
        std::size_t start = ++at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
        if (at == start) return std::unexpected(badTime(text));
        // Digits beyond nanoseconds are dropped, not rounded.
        for (std::size_t i = start; i < start + 9; ++i) {
            nanos = nanos * 10 + (i < at ? text[i] - '0' : 0);
        }
    }
    long offset = 0;
    if (at < text.size() && text[at] == 'Z') {
        ++at;
    } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        int oh, om;
        if (!digits(text, at + 1, 2, oh) || at + 3 >= text.size() || text[at + 3] != ':' ||
            !digits(text, at + 4, 2, om) || oh > 23 || om > 59) {
            return std::unexpected(badTime(text));
        }
        offset = (oh * 60L + om) * 60L * (text[at] == '-' ? -1 : 1);
        at += 6;
    } else {
        return std::unexpected(badTime(text));
    }
    year_month_day date{year(y), month(static_cast<unsigned>(mo)), day(static_cast<unsigned>(d))};
    // Refuses text after the offset, dates such as 30 February, and a leap second written as 60.
    if (at != text.size() || !date.ok() || h > 23 || mi > 59 || s > 59) {
        return std::unexpected(badTime(text));
    }
    // Nanosecond clock ticks reach only a few centuries either side of 1970.
    if (y < 1678 || y > 2261) return std::unexpected(badTime(text));
    // The offset is subtracted: 12:00:00+02:00 is stored as 10:00:00 UTC.
    auto local = sys_days(date).time_since_epoch() + hours(h) + minutes(mi) + seconds(s);
    return Time{system_clock::time_point(
        duration_cast<system_clock::duration>(local - seconds(offset) + nanoseconds(nanos)))};
}

}  // namespace vesk::update
