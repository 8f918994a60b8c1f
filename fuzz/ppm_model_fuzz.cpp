// Arbitrary bytes as PPM block headers and range-coded data: the model must end with -1
// or keep producing bytes, never read outside its buffers and never hang. After a
// failure the next header is read from where the stream stands, so a model left in the
// middle of a symbol is continued too.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "unpack/bit_reader.h"
#include "unpack/ppm_model.h"
#include "unpack/unit_allocator.h"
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
    bool exhausted() const { return pos == size; }

private:
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
};

constexpr int kMaxBytes = 1 << 13;
constexpr int kMaxHeaders = 4;
// Past the end of the data the model decodes zeros, as it does in the installer: a few
// bytes of them take the same paths as thousands.
constexpr int32_t kPastEnd = BitReader::kReadSlack;
// Whatever size a header asks for, the heap fills up within an input and reaches the
// restarts, and stays in the cache.
constexpr uint32_t kHeapSize = 256 << 10;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > (1 << 20)) return 0;
    FuzzStream stream(data, size);
    // One reader and one model for all inputs, as for all files of a run: the heap is not
    // mapped afresh for each. The model is forgotten and the reader's bytes zeroed, so that
    // each input starts as in a fresh process.
    UnitAllocator::maxHeapSize = kHeapSize;
    static BitReader reader;
    static PpmModel ppm;
    ppm.cleanup();
    memset(reader.buffer, 0, BitReader::kBufferSize + BitReader::kReadSlack);
    reader.reset();
    (void)reader.refill(stream);
    int32_t escapeChar = 2;
    int decoded = 0;
    for (int h = 0; h < kMaxHeaders && decoded < kMaxBytes; h++) {
        if (!ppm.readPpmHeader(reader, stream, escapeChar)) continue;
        while (decoded < kMaxBytes) {
            if (reader.bytePos > reader.readBorder) (void)reader.refill(stream);
            if (stream.exhausted() && reader.bytePos > reader.readTop + kPastEnd) break;
            const int32_t ch = ppm.decodeByte();
            if (ch < 0) break;
            decoded++;
        }
    }
    return 0;
}
