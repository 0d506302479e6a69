#pragma once

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "base/clock.hpp"
#include "base/platform.hpp"

namespace vesk::upload {

// One line of progress redrawn in place at a terminal, at most ten times a second, and erased
// before the next line that stays is printed. Switched off it writes nothing at all.
class ProgressLine {
  public:
    ProgressLine(std::ostream& out, Clock& clock, bool enabled)
        : out_(out), clock_(clock), enabled_(enabled) {}
    ~ProgressLine() { erase(); }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // Redraws only help a person at a terminal that takes them, and who has not asked for
    // plain output (NO_COLOR, TERM=dumb).
    static bool wanted(bool terminal, const Platform& platform);

    // Starts timing a new piece of work.
    void start();
    // How many things the work has looked at; shown once it has taken more than a second.
    void counted(std::string_view what, std::int64_t n);
    // Bytes done of a known total, with the percentage, the rate and the time left.
    void bytes(std::string_view what, std::int64_t done, std::int64_t total);
    // Takes the line off the screen, if it is there.
    void erase();

  private:
    // Whether a redraw may happen now, `after` the start of the work at the earliest.
    bool due(std::chrono::milliseconds after);
    void draw(const std::string& text);

    std::ostream& out_;
    Clock& clock_;
    bool enabled_;
    bool onScreen_ = false;
    bool drawnSinceStart_ = false;
    std::chrono::system_clock::time_point start_{}, now_{}, lastDraw_{};
};

// "12.3 MB of 40.0 MB (30%), 5.1 MB/s, 6 s left", the rate and time left once they mean something.
std::string progressText(std::string_view what, std::int64_t done, std::int64_t total,
                         std::chrono::milliseconds elapsed);

}  // namespace vesk::upload
