// Arbitrary bytes as PPM block headers and range-coded data: the model must end with -1
// or keep producing bytes, never read outside its buffers and never hang. After a
// failure the next header is read from where the stream stands, so a model left in the
// middle of a symbol is continued too.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "unpack/bit_reader.h"
#include "unpack/ppm_model.h"
#include "unpack/unpack_stream.h"

namespace {

class FuzzStream : public UnpackStream {
public:
    FuzzStream(const uint8_t* d, size_t n) : data(d), size(n) {}
    int32_t readPacked(void* dst, uint32_t want) override {
        size_t n = size - pos;
        if (n > want) n = want;
        if (n > 0) memcpy(dst, data + pos, n);
        pos += n;
        return static_cast<int32_t>(n);
    }
    void writeUnpacked(const void*, uint32_t) override {}

private:
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
};

constexpr int kMaxBytes = 1 << 14;
constexpr int kMaxHeaders = 4;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > (1 << 20)) return 0;
    FuzzStream stream(data, size);
    BitReader reader;
    reader.reset();
    (void)reader.refill(stream);
    PpmModel ppm;
    int32_t escapeChar = 2;
    int decoded = 0;
    for (int h = 0; h < kMaxHeaders && decoded < kMaxBytes; h++) {
        // Heaps of 1 to 4 MB fill up within one input and reach the restarts; large ones
        // would only spend the time in the allocator.
        if (reader.bytePos + 1 < reader.readTop) reader.buffer[reader.bytePos + 1] &= 3;
        if (!ppm.readPpmHeader(reader, stream, escapeChar)) continue;
        while (decoded < kMaxBytes) {
            if (reader.bytePos > reader.readBorder) (void)reader.refill(stream);
            const int32_t ch = ppm.decodeByte();
            if (ch < 0) break;
            decoded++;
        }
    }
    return 0;
}
