#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

#include "base/clock.hpp"
#include "base/platform.hpp"

namespace vesk::upload {

// How many columns the window showing the line has right now; 0 when it does not say.
using WindowWidth = std::function<int()>;

// One line of progress redrawn in place at a terminal, at most ten times a second, and erased
// before the next line that stays is printed. Switched off it writes nothing at all. Each redraw
// fits the window's width at that moment, so that the line never wraps, even after a resize.
class ProgressLine {
  public:
    ProgressLine(std::ostream& out, Clock& clock, bool enabled, WindowWidth width = {})
        : out_(out), clock_(clock), enabled_(enabled), width_(std::move(width)) {}
    ~ProgressLine() { erase(); }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // Redraws only help a person at a terminal that takes them, and who has not asked for
    // plain output (NO_COLOR, TERM=dumb).
    static bool wanted(bool terminal, const Platform& platform);

    // Starts timing a new piece of work, now or from when it began out of sight.
    void start();
    void start(std::chrono::system_clock::time_point began);
    // How many things the work has looked at; shown once it has taken more than a second.
    void counted(std::string_view what, std::int64_t n);
    // Bytes done of a known total, with the percentage, the rate and the time left.
    void bytes(std::string_view what, std::int64_t done, std::int64_t total);
    // Takes the line off the screen, if it is there.
    void erase();

  private:
    // Whether a redraw may happen now, `after` the start of the work at the earliest.
    bool due(std::chrono::milliseconds after);
    void draw(std::string_view head, std::string_view rate = {}, std::string_view left = {});

    std::ostream& out_;
    Clock& clock_;
    bool enabled_;
    WindowWidth width_;
    bool onScreen_ = false;
    bool drawnSinceStart_ = false;
    std::chrono::system_clock::time_point start_{}, now_{}, lastDraw_{};
};

// A line of progress in pieces, the most needed first: "Packing: 12.3 MB of 40.0 MB (30%)", then
// ", 5.1 MB/s" and ", 6 s left", each empty until it means something.
struct ProgressParts {
    std::string head, rate, left;
};
ProgressParts progressParts(std::string_view what, std::int64_t done, std::int64_t total,
                            std::chrono::milliseconds elapsed);

// "Packing: 12.3 MB of 40.0 MB (30%), 5.1 MB/s, 6 s left": the pieces above, joined.
std::string progressText(std::string_view what, std::int64_t done, std::int64_t total,
                         std::chrono::milliseconds elapsed);

// The longest form of a line that fits a window `columns` wide without reaching its last column
// (where some terminals wrap): the time left goes first, then the rate, then the head is cut
// between characters. A width of 0 or less means unknown: nothing is left out.
std::string fitToWindow(std::string_view head, std::string_view rate, std::string_view left,
                        int columns);

}  // namespace vesk::upload
