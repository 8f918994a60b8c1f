// CRC-32 throughput of Crc32::Update against zlib's crc32 on the same 256 MB buffer.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <vector>

#include "base/crc32.h"

namespace {

const std::vector<uint8_t>& Buffer() {
    // The 256 MB buffer is built once on first use and shared by both benchmarks, so both checksum
    // identical bytes.
    static std::vector<uint8_t> data = [] {
        std::vector<uint8_t> d(256u << 20);
        // A xorshift32 generator with shifts 13, 17 and 5 and a fixed nonzero seed makes the data,
        // and so the reported CRCs, the same on every run.
        uint32_t x = 2463534242u;
        for (uint8_t& b : d) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            b = static_cast<uint8_t>(x);
        }
        return d;
    }();
    return data;
}

void BM_Crc32Update(benchmark::State& state) {
    const std::vector<uint8_t>& data = Buffer();
    uint32_t crc = 0;
    for (auto _ : state) {
        // The running value starts at 0xFFFFFFFF and the result is inverted. Each benchmark
        // exports its last value as the "crc" counter, so the two can be compared.
        crc = ~Crc32::Update(0xFFFFFFFF, data.data(), data.size());
        benchmark::DoNotOptimize(crc);
    }
    // Bytes per pass times passes turns the timing into throughput.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
    state.counters["crc"] = crc;
}

void BM_ZlibCrc32(benchmark::State& state) {
    const std::vector<uint8_t>& data = Buffer();
    uLong crc = 0;
    for (auto _ : state) {
        crc = crc32(0, data.data(), static_cast<uInt>(data.size()));
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
    state.counters["crc"] = static_cast<double>(crc);
}

}  // namespace

BENCHMARK(BM_Crc32Update)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_ZlibCrc32)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK_MAIN();
