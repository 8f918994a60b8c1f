// Decoding speed of the PPM model on text-like and incompressible data, packed by the
// packer's encoder in the setup; throughput counts unpacked bytes.
#include <benchmark/benchmark.h>
#include <string.h>

#include <string>
#include <vector>

#include "tools/kivpack/ppm_encoder.h"
#include "unpack/bit_reader.h"
#include "unpack/ppm_model.h"
#include "unpack/unpack_stream.h"

namespace {

class MemoryStream : public UnpackStream {
public:
    explicit MemoryStream(const std::vector<uint8_t>& d) : data(d) {}
    int32_t readPacked(void* dst, uint32_t size) override {
        size_t n = data.size() - pos;
        if (n > size) n = size;
        memcpy(dst, data.data() + pos, n);
        pos += n;
        return static_cast<int32_t>(n);
    }
    void writeUnpacked(const void*, uint32_t) override {}

private:
    const std::vector<uint8_t>& data;
    size_t pos = 0;
};

std::vector<uint8_t> Input(bool text, size_t size) {
    static const char* const kWords[] = {"the ",     "model ",      "escape ", "context ", "of ",
                                         "range ",   "symbol ",     "and ",    "heap ",    "unit ",
                                         "order,\n", "frequency. ", "state ",  "a ",       "in "};
    uint32_t seed = 1;
    std::vector<uint8_t> out;
    while (out.size() < size) {
        seed = seed * 1103515245u + 12345u;
        if (text) {
            const std::string w = kWords[(seed >> 8) % 15];
            out.insert(out.end(), w.begin(), w.end());
        } else {
            out.push_back(static_cast<uint8_t>(seed >> 16));
        }
    }
    out.resize(size);
    return out;
}

void DecodePpm(benchmark::State& state) {
    const bool text = state.range(0) != 0;
    const int order = static_cast<int>(state.range(1));
    const std::vector<uint8_t> input = Input(text, 4 << 20);
    std::vector<uint8_t> packed;
    PpmEncoder enc(packed);
    if (!enc.beginBlock(true, order, 16, -1)) state.SkipWithError("encoder");
    for (uint8_t b : input) {
        if (!enc.encodeLiteral(b)) state.SkipWithError("encoder");
    }
    (void)enc.endFile();
    state.counters["ratio"] = static_cast<double>(packed.size()) / input.size();
    for (auto _ : state) {
        MemoryStream stream(packed);
        BitReader reader;
        reader.reset();
        (void)reader.refill(stream);
        PpmModel ppm;
        int32_t escapeChar = 2;
        if (!ppm.readPpmHeader(reader, stream, escapeChar)) state.SkipWithError("header");
        uint32_t sum = 0;
        for (size_t i = 0; i < input.size(); i++) {
            if (reader.bytePos > reader.readBorder) (void)reader.refill(stream);
            sum += static_cast<uint32_t>(ppm.decodeByte());
        }
        benchmark::DoNotOptimize(sum);
        state.counters["restarts"] = ppm.contextModel().fullHeapRestarts;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}
BENCHMARK(DecodePpm)->Args({1, 6})->Args({1, 16})->Args({0, 4})->Unit(benchmark::kMillisecond);

}  // namespace
