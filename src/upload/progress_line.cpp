/*
 * Draws a single progress line that is rewritten in place. A caller starts a phase, reports
 * through `counted` or `bytes` as often as it likes, and erases the line before printing anything
 * else. `due` drops reports that come too early and records the time in `now_`, which `bytes` and
 * `draw` then read, so drawing must follow a `due` that returned true.
 */
#include "upload/progress_line.hpp"

#include "base/format.hpp"
#include "upload/human.hpp"
#include "upload/text_width.hpp"

namespace vesk::upload {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds kRedrawEvery{100};
// A count that ends within the first second is never drawn.
constexpr milliseconds kCountAfter{1000};
// Before this the rate says more about start-up than about the work.
constexpr milliseconds kRateAfter{500};

// Rounds to the nearest second before choosing the form, so 59.6 becomes 60 and reads "1 min 00 s
// left", never "60 s left".
std::string timeLeft(double seconds) {
    auto s = static_cast<long long>(seconds + 0.5);
    if (s < 60) return format("%lld s left", s);
    return format("%lld min %02lld s left", s / 60, s % 60);
}

}  // namespace

bool ProgressLine::wanted(bool terminal, const Platform& platform) {
    return terminal && platform.getenv("NO_COLOR").empty() && platform.getenv("TERM") != "dumb";
}

ProgressParts progressParts(std::string_view what, std::int64_t done, std::int64_t total,
                            milliseconds elapsed) {
    // The division truncates, so 1999 of 2000 shows 99% and 100% waits for the last byte. An empty
    // total counts as finished.
    long long percent = total > 0 ? done * 100 / total : 100;
    ProgressParts parts;
    parts.head = format("%.*s: %s of %s (%lld%%)", static_cast<int>(what.size()), what.data(),
                        upload::human(done).c_str(), upload::human(total).c_str(), percent);
    // Both conditions also keep the divisors below above zero. For 1 MiB of 3 MiB after 2000 ms
    // the rate is 524288, shown as "512 KB/s", and the remaining 2097152 bytes give "4 s left".
    if (elapsed >= kRateAfter && done > 0) {
        double seconds = static_cast<double>(elapsed.count()) / 1000;
        double rate = static_cast<double>(done) / seconds;
        parts.rate = format(", %s/s", upload::human(static_cast<std::int64_t>(rate)).c_str());
        if (done < total) parts.left = ", " + timeLeft(static_cast<double>(total - done) / rate);
    }
    return parts;
}

std::string progressText(std::string_view what, std::int64_t done, std::int64_t total,
                         milliseconds elapsed) {
    ProgressParts parts = progressParts(what, done, total, elapsed);
    return parts.head + parts.rate + parts.left;
}

// Gives up parts from the right: first the time left, then the rate, and last the end of the head.
// A width of zero or less means unknown, and nothing is cut.
std::string fitToWindow(std::string_view head, std::string_view rate, std::string_view left,
                        int columns) {
    std::string line;
    line.reserve(head.size() + rate.size() + left.size());
    if (columns <= 0) return line.append(head).append(rate).append(left);
    // The last column stays free so that the line cannot wrap, since a carriage return would not
    // reach the row above. With 40 columns, parts 25, 10 and 12 wide leave out the last: 35 fits
    // in 39, 47 does not.
    const auto room = static_cast<std::size_t>(columns - 1);
    std::size_t used = displayWidth(head);
    if (used > room) return line.append(cutToWidth(head, room));
    line.append(head);
    used += displayWidth(rate);
    if (used > room) return line;
    line.append(rate);
    if (used + displayWidth(left) <= room) line.append(left);
    return line;
}

void ProgressLine::start() {
    start(clock_.now());
}

// `began` may lie in the past, so that the rate covers work done before this phase was shown.
// Clearing the flag lets the first draw skip the redraw interval.
void ProgressLine::start(std::chrono::system_clock::time_point began) {
    start_ = began;
    drawnSinceStart_ = false;
}

bool ProgressLine::due(milliseconds after) {
    if (!enabled_) return false;
    now_ = clock_.now();
    if (now_ - start_ < after) return false;
    return !drawnSinceStart_ || now_ - lastDraw_ >= kRedrawEvery;
}

void ProgressLine::counted(std::string_view what, std::int64_t n) {
    if (!due(kCountAfter)) return;
    draw(format("%.*s: %lld files looked at so far", static_cast<int>(what.size()), what.data(),
                static_cast<long long>(n)));
}

void ProgressLine::bytes(std::string_view what, std::int64_t done, std::int64_t total) {
    if (!due(milliseconds(0))) return;
    ProgressParts parts =
        progressParts(what, done, total, std::chrono::duration_cast<milliseconds>(now_ - start_));
    draw(parts.head, parts.rate, parts.left);
}

void ProgressLine::draw(std::string_view head, std::string_view rate, std::string_view left) {
    // Asked at every redraw rather than told by a signal: one cheap call at most ten times a
    // second, and a resize shows at the next redraw.
    int columns = width_ ? width_() : 0;
    // The line is rewritten from its start and whatever was longer before is cleared.
    out_ << '\r' << fitToWindow(head, rate, left, columns) << "\x1b[K" << std::flush;
    onScreen_ = true;
    drawnSinceStart_ = true;
    lastDraw_ = now_;
}

// `start` leaves `onScreen_` alone, so a line from an earlier phase is still cleared. If nothing
// was drawn, no escape sequence is written.
void ProgressLine::erase() {
    if (!onScreen_) return;
    out_ << "\r\x1b[K" << std::flush;
    onScreen_ = false;
}

}  // namespace vesk::upload
