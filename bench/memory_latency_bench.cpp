// Latency of dependent random reads over blocks of growing size: the cost of one step of
// the text model's walk from context to context, whose heap is tens of megabytes. Each
// read's address comes from the previous one, so nothing overlaps; huge pages are asked
// for as the model's heap asks for them.
#include <benchmark/benchmark.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include "base/memory.h"
#include "base/os.h"

namespace {

void dependentReads(benchmark::State& state) {
    const size_t bytes = static_cast<size_t>(state.range(0)) << 20;
    const size_t lines = bytes / 64;
    uint8_t* block = static_cast<uint8_t*>(MemAlloc(bytes));
    if (block == nullptr) {
        state.SkipWithError("no memory");
        return;
    }
    os::HintRandomAccess(block, bytes);
    // One cycle through every cache line in random order.
    std::vector<uint32_t> order(lines);
    std::iota(order.begin(), order.end(), 0u);
    std::shuffle(order.begin(), order.end(), std::mt19937(1));
    for (size_t i = 0; i < lines; i++) {
        const uint32_t next = order[(i + 1) % lines];
        memcpy(block + 64 * static_cast<size_t>(order[i]), &next, sizeof(next));
    }
    uint32_t at = order[0];
    constexpr int kSteps = 1 << 20;
    for (auto _ : state) {
        for (int i = 0; i < kSteps; i++) memcpy(&at, block + 64 * static_cast<size_t>(at), 4);
        benchmark::DoNotOptimize(at);
    }
    // Seconds per read, shown with its unit prefix (n for nanoseconds).
    state.counters["per_read"] = benchmark::Counter(
        kSteps, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    MemFree(block);
}
BENCHMARK(dependentReads)
    ->Arg(1)
    ->Arg(4)
    ->Arg(8)
    ->Arg(16)
    ->Arg(32)
    ->Arg(128)
    ->Unit(benchmark::kMillisecond);

}  // namespace
