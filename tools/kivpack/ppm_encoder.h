// PPM block encoder of the packer: the decoder's context model driven by symbols, with
// a range encoder that renormalises exactly as the decoder does.
#pragma once

#include <stdint.h>

#include <vector>

#include "unpack/ppm_context_model.h"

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

class PpmEncoder {
public:
    explicit PpmEncoder(std::vector<uint8_t>& output) : out(output), coder(output) {}

    // Block header: the PPM flag, with restart the order (2..16, 19, 22, ... 64) and heap
    // megabytes (1..256), with escapeChar >= 0 a new escape byte. False: bad parameters.
    [[nodiscard]] bool beginBlock(bool restart, int order, uint32_t mb, int escapeChar);
    // One byte of data; the escape byte goes out as escape, 1.
    [[nodiscard]] bool encodeLiteral(uint8_t c);
    // End of the file (escape, 2) and the coder's last bytes.
    [[nodiscard]] bool endFile();
    // End of the block (escape, 0) and the coder's last bytes; a block header follows.
    [[nodiscard]] bool endBlock();

    // One symbol through the model; false when the model cannot code it.
    [[nodiscard]] bool encodeSymbol(uint8_t c);

private:
    std::vector<uint8_t>& out;
    RangeEncoder coder;
    PpmContextModel model;
    int escape = 2;
};
