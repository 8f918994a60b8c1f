// Decoding speed of the method-29 LZ decoder in MB/s of unpacked data. The streams are
// made here: a greedy LZ parse of an executable (KIV_BENCH_FILE, default this program)
// with skewed code lengths, and two extremes (literals only, long matches only).
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <vector>

#include "bench/read_file.h"
#include "tests/support/lz_stream_builder.h"
#include "unpack/lz_decoder.h"
#include "unpack/unpack_stream.h"

namespace {

using Bytes = std::vector<uint8_t>;

// This UnpackStream serves packed bytes from a vector held by reference, so the Sample must
// outlive it. Output is only counted and folded into a sum, never kept.
class BenchStream final : public UnpackStream {
public:
    explicit BenchStream(const Bytes& packed) : input(packed) {}
    int32_t readPacked(void* dst, uint32_t size) override {
        // Near the end it returns fewer bytes than asked, and 0 once the input is used up.
        size_t n = input.size() - pos;
        if (n > size) n = size;
        memcpy(dst, input.data() + pos, n);
        pos += n;
        return static_cast<int32_t>(n);
    }
    void writeUnpacked(const void* src, uint32_t size) override {
        // Folding the first byte and size of each block into sum gives DoNotOptimize a value that
        // depends on the decoder's output.
        sum += static_cast<const uint8_t*>(src)[0] + size;
        written += size;
    }
    const Bytes& input;
    size_t pos = 0;
    uint64_t written = 0;
    uint64_t sum = 0;
};

// Literal codes of 8 or 9 bits, short lengths and near distances cheaper: roughly what
// a real parse of code gives.
void skewedTables(LzStreamBuilder& b) {
    // The main table has 299 codes at 10 bits, with literals at 9 and the bytes 0, 0xFF and 0x8B
    // at 6. Codes 271 to 284 get 7 bits. Of the 60 distance codes, the first 24 get 5 bits and the
    // rest 8.
    b.mainLengths.assign(299, 10);
    for (int i = 0; i < 256; i++) b.mainLengths[i] = (i == 0 || i == 0xFF || i == 0x8B) ? 6 : 9;
    for (int i = 271; i < 285; i++) b.mainLengths[i] = 7;
    b.distanceLengths.assign(60, 8);
    for (int i = 0; i < 24; i++) b.distanceLengths[i] = 5;
}

struct Sample {
    Bytes packed;
    uint64_t size = 0;
};

Sample greedyParse(const Bytes& data) {
    Sample s;
    LzStreamBuilder b;
    skewedTables(b);
    b.tables();
    // There is one head per 16-bit hash, holding the last position with that hash, or -1 for none.
    // The hash multiplies the 4 bytes at p, read little-endian, by 2654435761 and keeps the top 16
    // bits.
    std::vector<int64_t> head(1 << 16, -1);
    size_t i = 0;
    auto hash = [&](size_t p) {
        const uint32_t v = data[p] | data[p + 1] << 8 | data[p + 2] << 16 | data[p + 3] << 24;
        return (v * 2654435761u) >> 16;
    };
    while (i < data.size()) {
        uint32_t best = 0;
        uint32_t distance = 0;
        // Hashing needs 4 bytes, so the last 3 bytes of the input always go out as literals.
        if (i + 4 <= data.size()) {
            const uint32_t h = hash(i);
            const int64_t candidate = head[h];
            head[h] = static_cast<int64_t>(i);
            // Only the most recent candidate is tried, and only when it is less than 0x300000
            // bytes back. The match is extended byte by byte up to 255.
            if (candidate >= 0 && i - candidate < 0x300000) {
                uint32_t n = 0;
                while (i + n < data.size() && n < 255 && data[candidate + n] == data[i + n]) n++;
                best = n;
                distance = static_cast<uint32_t>(i - candidate);
            }
        }
        // Matches shorter than 6 bytes, or ones longMatch refuses, become a single literal, and
        // the scan moves on by one byte.
        if (best >= 6 && b.longMatch(best, distance)) {
            i += best;
        } else {
            b.literal(data[i++]);
        }
    }
    b.endOfFile();
    s.packed = b.finish();
    // The unpacked size becomes destSize for the decoder and is the count checked after each pass.
    s.size = data.size();
    return s;
}

void runCase(benchmark::State& state, const Sample& sample) {
    for (auto _ : state) {
        BenchStream stream(sample.packed);
        // Each pass builds a fresh decoder, so no state carries between passes, and its
        // construction is part of the timing.
        auto decoder = std::make_unique<LzDecoder>(stream);
        decoder->destSize = sample.size;
        decoder->unpack(29, false);
        // A pass that writes a different number of bytes than the input had marks the benchmark as
        // failed.
        if (stream.written != sample.size) state.SkipWithError("wrong size");
        benchmark::DoNotOptimize(stream.sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * sample.size));
    // The ratio is packed bytes per unpacked byte.
    state.counters["ratio"] = static_cast<double>(sample.packed.size()) / sample.size;
}

void BM_Executable(benchmark::State& state) {
    static const Sample sample = [] {
        const char* path = getenv("KIV_BENCH_FILE");
        // /proc/self/exe is the running program's own binary. The parse is done once, on first
        // run, and kept in the static.
        return greedyParse(ReadFile(path != nullptr ? path : "/proc/self/exe"));
    }();
    runCase(state, sample);
}

void BM_Literals(benchmark::State& state) {
    static const Sample sample = [] {
        Bytes data(8 << 20);
        uint32_t x = 1;
        // The top byte of a linear congruential generator gives 8 MB of near-random bytes, all
        // coded as literals with the builder's default tables.
        for (auto& c : data) c = static_cast<uint8_t>((x = x * 1103515245 + 12345) >> 24);
        Sample s;
        LzStreamBuilder b;
        b.tables();
        b.literals(data);
        b.endOfFile();
        s.packed = b.finish();
        s.size = data.size();
        return s;
    }();
    runCase(state, sample);
}

void BM_LongMatches(benchmark::State& state) {
    static const Sample sample = [] {
        Sample s;
        LzStreamBuilder b;
        b.tables();
        Bytes seed(1000);
        // The 1000 seed bytes are i * 7 mod 256, so every later match copies from data that
        // already exists.
        for (size_t i = 0; i < seed.size(); i++) seed[i] = static_cast<uint8_t>(i * 7);
        b.literals(seed);
        s.size = seed.size();
        uint32_t d = 17;
        while (s.size < (32u << 20)) {
            b.longMatch(200, d);
            s.size += 200;
            // d * 5 % 997 + 3 always lies between 3 and 999, inside the seed, for example 17 → 88
            // → 443 → 224. s.size counts every match as accepted because the result of longMatch
            // is not checked.
            d = d * 5 % 997 + 3;
        }
        b.endOfFile();
        s.packed = b.finish();
        return s;
    }();
    runCase(state, sample);
}

}  // namespace

BENCHMARK(BM_Executable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Literals)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongMatches)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
