// Reading service answers: json::parse beside nlohmann's own parser, on a typical answer (a list
// of deployments, about 1 MiB) and on one long string with escapes and text outside ASCII.
//   build/release/vesk_bench --benchmark_filter=Json
#include <benchmark/benchmark.h>

#include <string>

#include "base/json.hpp"

namespace {

// The size is tested before each record, so the text passes 1 MiB by less than one record plus the
// closing brackets. The counter alone varies the records: i = 12 gives id dpl_1000012, day 02,
// queue_ahead 5 and size 1234579.
std::string deployments() {
    std::string text = R"({"data":[)";
    for (int i = 0; text.size() < (1u << 20); ++i) {
        if (i > 0) text += ',';
        text += R"({"id":"dpl_)" + std::to_string(1000000 + i) +
                R"(","state":"READY","commit":"3f9c2a1b7e4d5c6a8b9f0e1d2c3b4a5f6e7d8c9b",)"
                R"("commit_message":"Fix the \"retry\" path\nand log the café's orders",)"
                R"("user_message":"","reason":null,"created_at":"2024-05-0)" +
                std::to_string(i % 10) + R"(T12:34:56.789Z","queue_ahead":)" +
                std::to_string(i % 7) + R"(,"duration":12.5,"size":)" +
                std::to_string(1234567 + i) + "}";
    }
    return text + "]}";
}

std::string longString() {
    std::string text = R"({"log":")";
    while (text.size() < (1u << 20)) text += R"(step 1/4 \u2192 npm ci \"ok\" — déjà vu\n)";
    return text + "\"}";
}

// Each tree is also destroyed inside the loop, so freeing it is part of the time for both parsers.
// DoNotOptimize keeps the unused result from being dropped.
void run(benchmark::State& state, const std::string& text, bool own) {
    for (auto _ : state) {
        if (own) {
            auto v = vesk::json::parse(text);
            benchmark::DoNotOptimize(v);
        } else {
            auto v = nlohmann::json::parse(text);
            benchmark::DoNotOptimize(v);
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_JsonDeployments(benchmark::State& state) {
    // Static, because the library may call this function several times while it settles the
    // iteration count; the text is built once, before the timed loop.
    static const std::string text = deployments();
    run(state, text, true);
}
void BM_JsonDeploymentsNlohmann(benchmark::State& state) {
    static const std::string text = deployments();
    run(state, text, false);
}
void BM_JsonLongString(benchmark::State& state) {
    static const std::string text = longString();
    run(state, text, true);
}
void BM_JsonLongStringNlohmann(benchmark::State& state) {
    static const std::string text = longString();
    run(state, text, false);
}

BENCHMARK(BM_JsonDeployments);
BENCHMARK(BM_JsonDeploymentsNlohmann);
BENCHMARK(BM_JsonLongString);
BENCHMARK(BM_JsonLongStringNlohmann);

}  // namespace
