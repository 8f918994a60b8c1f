// Placeholder of the PPM text model until the real model lands: every PPM block header
// fails, so a PPM-coded file stops at its first block.
#pragma once

#include <stdint.h>

#include "unpack/bit_reader.h"
#include "unpack/unpack_stream.h"

class PpmModel {
public:
    PpmModel();
    ~PpmModel();
    PpmModel(const PpmModel&) = delete;
    PpmModel& operator=(const PpmModel&) = delete;

    // Reads the PPM block header from the reader (standing on the byte with the PPM flag).
    // escapeChar is updated when the header carries one. False: damaged header or no memory.
    [[nodiscard]] bool readPpmHeader(BitReader& reader, UnpackStream& stream, int32_t& escapeChar);
    // One decoded byte 0..255, or -1 on damaged data.
    int32_t decodeByte();
    void cleanup();
};
