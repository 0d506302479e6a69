// What the progress line costs the pack: one call per block read, most of them only checking
// whether a redraw is due (at most ten a second actually draw).
//   build/release/vesk_bench --benchmark_filter=Progress
// Multiply by the calls in a pack (about one per kept file; vesk-bench-pack pack prints the count
// of files) and compare with the pack's time.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <sstream>

#include "base/clock.hpp"
#include "base/terminal.hpp"
#include "upload/progress_line.hpp"

namespace {

// Calls bytes() as the pack does, on a screen that is emptied now and then. Each redraw asks
// `width` for the window's width, as deploy asks the terminal.
void packOnto(benchmark::State& state, vesk::Clock& clock,
              vesk::upload::WindowWidth width = vesk::stdoutColumns) {
    std::ostringstream screen;
    vesk::upload::ProgressLine progress(screen, clock, true, std::move(width));
    progress.start();
    const std::int64_t total = std::int64_t(1) << 40;
    std::int64_t done = 0;
    for (auto _ : state) {
        done += 12345;
        progress.bytes("Packing", done, total);
        if (screen.tellp() > (1 << 20)) screen.str({});
    }
}

void BM_ProgressLineBytes(benchmark::State& state) {
    vesk::SystemClock clock;
    packOnto(state, clock);
}

// The redraw itself: the text and the write, forced on every call by a clock that jumps.
class JumpingClock : public vesk::Clock {
  public:
    std::chrono::system_clock::time_point now() override {
        at_ += std::chrono::milliseconds(200);
        return at_;
    }
    void sleep(std::chrono::milliseconds) override {}

  private:
    std::chrono::system_clock::time_point at_{};
};

void BM_ProgressLineRedraw(benchmark::State& state) {
    JumpingClock clock;
    packOnto(state, clock);
}

// A redraw in a window too narrow for the whole line: the rate and time left go, the rest is cut.
void BM_ProgressLineRedrawNarrow(benchmark::State& state) {
    JumpingClock clock;
    packOnto(state, clock, [] { return 30; });
}

}  // namespace

BENCHMARK(BM_ProgressLineBytes);
BENCHMARK(BM_ProgressLineRedraw);
BENCHMARK(BM_ProgressLineRedrawNarrow);
