// PPM block encoder of the packer: the decoder's context model driven by symbols, coded
// by the range encoder.
#pragma once

#include <stdint.h>

#include <vector>

#include "pack/range_encoder.h"
#include "unpack/ppm_context_model.h"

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
