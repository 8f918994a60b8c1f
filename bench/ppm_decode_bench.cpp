// Decoding speed of the PPM model on text-like and incompressible data, packed by the
// packer's encoder in the setup; throughput counts unpacked bytes.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench/read_file.h"
#include "pack/ppm_encoder.h"
#include "unpack/bit_reader.h"
#include "unpack/ppm_model.h"
#include "unpack/unpack_stream.h"

namespace {

// Packed input is served from a vector held by reference. Writes are dropped, because the loop
// below decodes runs straight into its own buffer.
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

// A fixed-seed linear congruential generator makes the input. Text joins 15 words picked from bits
// 8 and up of the seed, while other data takes bits 16 to 23. The resize trims the overrun of the
// last word.
std::vector<uint8_t> inputFile(bool text, size_t size) {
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

// KIV_BENCH_FILE, when set, in place of the generated text (its first 64 MB).
std::vector<uint8_t> fileInput() {
    const char* path = getenv("KIV_BENCH_FILE");
    std::vector<uint8_t> data = path != nullptr ? ReadFile(path) : std::vector<uint8_t>();
    // Input is capped at 64 MB; with no variable set, or a file that cannot be read, the vector is
    // empty.
    if (data.size() > (64u << 20)) data.resize(64u << 20);
    return data;
}

void decodePpm(benchmark::State& state) {
    const bool text = state.range(0) != 0;
    const int order = static_cast<int>(state.range(1));
    const uint32_t megabytes = static_cast<uint32_t>(state.range(2));
    // The file is read once and shared by every argument set.
    static const std::vector<uint8_t> file = fileInput();
    // The text cases use the file when there is one; otherwise, and for binary input, 4 MB are
    // generated.
    const std::vector<uint8_t> input = text && !file.empty() ? file : inputFile(text, 4 << 20);
    std::vector<uint8_t> packed;
    PpmEncoder enc(packed);
    // The arguments are text or not, model order and megabytes, so {1, 6, 32} is text at order 6
    // with 32 MB.
    if (!enc.beginBlock(true, order, megabytes, -1)) state.SkipWithError("encoder");
    for (uint8_t b : input) {
        if (!enc.encodeLiteral(b)) state.SkipWithError("encoder");
    }
    (void)enc.endFile();
    // The ratio is packed bytes per input byte.
    state.counters["ratio"] = static_cast<double>(packed.size()) / input.size();
    for (auto _ : state) {
        MemoryStream stream(packed);
        BitReader reader;
        // The reader is reset and filled before the header is read, and a fresh model is built on
        // every pass.
        reader.reset();
        (void)reader.refill(stream);
        PpmModel ppm;
        int32_t escapeChar = 2;
        if (!ppm.readPpmHeader(reader, stream, escapeChar)) state.SkipWithError("header");
        // In runs, as the installer decodes; the encoder escaped every escape byte (2) as
        // escape, 1.
        std::vector<uint8_t> out(input.size());
        size_t done = 0;
        while (done < out.size()) {
            // The input buffer is refilled whenever the read position has passed readBorder.
            if (reader.bytePos > reader.readBorder) (void)reader.refill(stream);
            uint32_t written = 0;
            // Each run is capped at 4096 bytes or what is left of the output, whichever is
            // smaller.
            const uint32_t room = static_cast<uint32_t>(std::min<size_t>(out.size() - done, 4096));
            const int32_t end = ppm.decodeRun(out.data() + done, room, 2, written);
            done += written;
            // A run ending with 2 has met the escape byte. A following code of 1 stands for a
            // literal 2, and -2 is the only other result the loop goes on after.
            if (end == 2 && ppm.decodeByte() == 1) {
                out[done++] = 2;
            } else if (end != -2) {
                state.SkipWithError("decoder");
                break;
            }
        }
        // Every pass checks the decoded bytes against the input, so a wrong decoder cannot report
        // a speed.
        if (out != input) state.SkipWithError("decoded differently");
        // The counter shows how often the model restarted on a full heap in the last pass.
        state.counters["restarts"] = ppm.contextModel().fullHeapRestarts;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}
BENCHMARK(decodePpm)
    ->Args({1, 6, 32})
    ->Args({1, 16, 128})
    ->Args({0, 4, 16})
    ->Unit(benchmark::kMillisecond);

}  // namespace
