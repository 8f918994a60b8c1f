// Range decoder of the PPM blocks: 32-bit low, code and range, renormalised a byte at a
// time without carries (the encoder keeps low + range below 2^32 the same way).
#pragma once

#include <stdint.h>

#include "unpack/bit_reader.h"
#include "unpack/unpack_stream.h"

class RangeDecoder {
public:
    static constexpr uint32_t kTop = 1u << 24;
    static constexpr uint32_t kBottom = 1u << 15;
    // Returned by count() and shiftCount() when damaged data shrank the range to nothing;
    // it is never below a scale, so the caller's check rejects it.
    static constexpr uint32_t kNoCount = 0xFFFFFFFF;

    // low = 0, range = 0xFFFFFFFF, code = the next four bytes (most significant first).
    void start(BitReader& reader, UnpackStream& stream);

    uint32_t count(uint32_t scale) {
        range /= scale;
        return range != 0 ? (code - low) / range : kNoCount;
    }
    uint32_t shiftCount(int bits) {
        range >>= bits;
        return range != 0 ? (code - low) / range : kNoCount;
    }
    void decode(uint32_t lowCount, uint32_t highCount) {
        low += range * lowCount;
        range *= highCount - lowCount;
    }
    // False when the range is 0, which only damaged data cause; renormalising it would
    // never end.
    [[nodiscard]] bool normalize() {
        for (;;) {
            if ((low ^ (low + range)) >= kTop) {
                if (range >= kBottom) return true;
                range = (0 - low) & (kBottom - 1);
            }
            if (range == 0) return false;
            code = (code << 8) | nextByte();
            range <<= 8;
            low <<= 8;
        }
    }

    uint32_t low = 0;
    uint32_t code = 0;
    uint32_t range = 0;

private:
    uint8_t nextByte() { return reader->getByte(*stream); }

    BitReader* reader = nullptr;
    UnpackStream* stream = nullptr;
};
