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

    // low = 0, range = 0xFFFFFFFF, code = the next four bytes (most significant first).
    void start(BitReader& reader, UnpackStream& stream);

    // Divides the range into scale (or 2^bits) counts; range is 0 afterwards only when
    // damaged data shrank it below the scale.
    void setScale(uint32_t scale) { range /= scale; }
    void setScaleBits(int bits) { range >>= bits; }
    // Whether the coded count, (code - low) / range, is below n (n at most the scale):
    // the same answer as dividing, without the division. With an empty range no count is
    // below anything, so damaged data fail the caller's check against the scale.
    bool countBelow(uint32_t n) const { return code - low < n * range; }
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
