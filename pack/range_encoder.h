// The range encoder of the packer's text blocks: the mirror of RangeDecoder, renormalising
// at the same points with the same constants, so the decoder reads back what was coded.
#pragma once

#include <stdint.h>

#include <vector>

class RangeEncoder {
public:
    explicit RangeEncoder(std::vector<uint8_t>& output) : out(output) {}
    void start() {
        low = 0;
        range = 0xFFFFFFFF;
    }
    void encode(uint32_t lowCount, uint32_t highCount, uint32_t scale) {
        range /= scale;
        low += range * lowCount;
        range *= highCount - lowCount;
    }
    void encodeShift(uint32_t lowCount, uint32_t highCount, int bits) {
        range >>= bits;
        low += range * lowCount;
        range *= highCount - lowCount;
    }
    void normalize();
    // The four bytes of low that the decoder still needs.
    void flush();

private:
    std::vector<uint8_t>& out;
    uint32_t low = 0;
    uint32_t range = 0xFFFFFFFF;
};
