#include "upload/progress_line.hpp"

#include "base/format.hpp"
#include "pack/human.hpp"

namespace vesk::upload {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds kRedrawEvery{100};
constexpr milliseconds kCountAfter{1000};
// Before this the rate says more about start-up than about the work.
constexpr milliseconds kRateAfter{500};

std::string timeLeft(double seconds) {
    auto s = static_cast<long long>(seconds + 0.5);
    if (s < 60) return format("%lld s left", s);
    return format("%lld min %02lld s left", s / 60, s % 60);
}

}  // namespace

bool ProgressLine::wanted(bool terminal, const Platform& platform) {
    return terminal && platform.getenv("NO_COLOR").empty() && platform.getenv("TERM") != "dumb";
}

std::string progressText(std::string_view what, std::int64_t done, std::int64_t total,
                         milliseconds elapsed) {
    long long percent = total > 0 ? done * 100 / total : 100;
    std::string text = format("%.*s: %s of %s (%lld%%)", static_cast<int>(what.size()), what.data(),
                              pack::human(done).c_str(), pack::human(total).c_str(), percent);
    if (elapsed >= kRateAfter && done > 0) {
        double seconds = static_cast<double>(elapsed.count()) / 1000;
        double rate = static_cast<double>(done) / seconds;
        text += format(", %s/s", pack::human(static_cast<std::int64_t>(rate)).c_str());
        if (done < total) text += ", " + timeLeft(static_cast<double>(total - done) / rate);
    }
    return text;
}

void ProgressLine::start() {
    start_ = clock_.now();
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
    draw(progressText(what, done, total, std::chrono::duration_cast<milliseconds>(now_ - start_)));
}

void ProgressLine::draw(const std::string& text) {
    // The line is rewritten from its start and whatever was longer before is cleared.
    out_ << '\r' << text << "\x1b[K" << std::flush;
    onScreen_ = true;
    drawnSinceStart_ = true;
    lastDraw_ = now_;
}

void ProgressLine::erase() {
    if (!onScreen_) return;
    out_ << "\r\x1b[K" << std::flush;
    onScreen_ = false;
}

}  // namespace vesk::upload
