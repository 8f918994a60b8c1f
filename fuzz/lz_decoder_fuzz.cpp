// Fuzz target: arbitrary packed bytes through the method-29 decoder, as one file or as
// two files in a row (the second one solid or not), with a bounded unpacked size.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "unpack/lz_decoder.h"
#include "unpack/unit_allocator.h"
#include "unpack/unpack_stream.h"

namespace {

class FuzzStream final : public UnpackStream {
public:
    FuzzStream(const uint8_t* d, size_t n, uint32_t chunk) : data(d), size(n), chunkSize(chunk) {}

    int32_t readPacked(void* dst, uint32_t count) override {
        size_t n = size - pos;
        if (n > count) n = count;
        if (n > chunkSize) n = chunkSize;
        if (n != 0) memcpy(dst, data + pos, n);
        pos += n;
        return static_cast<int32_t>(n);
    }
    void writeUnpacked(const void* src, uint32_t count) override {
        // Both ends of the range must be readable.
        const uint8_t* p = static_cast<const uint8_t*>(src);
        if (count != 0) checksum += p[0] + p[count - 1];
        written += count;
    }
    void next(const uint8_t* d, size_t n) {
        data = d;
        size = n;
        pos = 0;
    }

    const uint8_t* data;
    size_t size;
    size_t pos = 0;
    uint32_t chunkSize;
    uint64_t written = 0;
    uint32_t checksum = 0;
};

// As much model memory as the seeds made by kivpack use; larger heaps, up to the 256 MB a
// header can ask for, would only be mapped and faulted in.
constexpr uint32_t kHeapSize = 1 << 20;

}  // namespace

// Byte 0: bit 0 two files, bit 1 the second one solid, bit 2 small reads, bit 3 the first
// block is an LZ block (half of all random streams would start a PPM block otherwise);
// bytes 1-3: the unpacked size of each file (up to 8 MB); byte 4: where the second file
// starts, as a fraction of the rest.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) return 0;
    const uint8_t mode = data[0];
    const uint64_t destSize = (data[1] | data[2] << 8 | data[3] << 16) & 0x7FFFFF;
    const size_t restSize = size - 5;
    static uint8_t copy[4096 + 64];
    const uint8_t* rest = data + 5;
    if ((mode & 8) && restSize != 0 && restSize <= 4096) {
        memcpy(copy, rest, restSize);
        copy[0] &= 0x7F;
        rest = copy;
    }
    const size_t split = (mode & 1) ? restSize * data[4] / 256 : restSize;

    // One decoder for all inputs, as for all files of a run: its 4 MB window and its model
    // heap are costly to map afresh. Each input starts with everything that steers decoding
    // forgotten, as an archive does; window bytes may carry over, as they do between the
    // files of a run.
    UnitAllocator::maxHeapSize = kHeapSize;
    static FuzzStream stream(nullptr, 0, 0x8000);
    static LzDecoder decoder(stream);
    decoder.forget();
    stream.next(rest, split);
    stream.chunkSize = (mode & 4) ? 16 : 0x8000;
    decoder.destSize = destSize;
    decoder.unpack(29, false);
    if (mode & 1) {
        stream.next(rest + split, restSize - split);
        decoder.destSize = destSize;
        decoder.unpack(29, (mode & 2) != 0);
    }
    return stream.checksum == 0x12345678 ? 0 : 0;
}
