// g++ instruments code with -fsanitize-coverage=trace-pc, which libFuzzer no longer reads: it
// wants counters. This turns each traced call site into one of a fixed set of 8-bit counters and
// hands them to libFuzzer. It is built without coverage, so that it does not trace itself.
#include <cstddef>
#include <cstdint>

extern "C" void __sanitizer_cov_8bit_counters_init(std::uint8_t* start, std::uint8_t* stop);

namespace {

alignas(64) std::uint8_t counters[1 << 16];

__attribute__((constructor)) void registerCounters() {
    __sanitizer_cov_8bit_counters_init(counters, counters + sizeof counters);
}

}  // namespace

extern "C" void __sanitizer_cov_trace_pc() {
    auto pc = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
    ++counters[(pc ^ (pc >> 16)) & (sizeof counters - 1)];
}

// g++ also traces comparisons of floating-point numbers, which libFuzzer has no use for.
extern "C" void __sanitizer_cov_trace_cmpf(float, float) {}
extern "C" void __sanitizer_cov_trace_cmpd(double, double) {}
