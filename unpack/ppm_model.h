// The PPM side of the method-29 decoder: block header, range decoder and context model.
// The LZ decoder asks it for one byte at a time and interprets the escape codes itself.
#pragma once

#include <stdint.h>

#include "unpack/bit_reader.h"
#include "unpack/ppm_context_model.h"
#include "unpack/range_decoder.h"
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
    // Bytes into out until room are written (-2), the byte stop was decoded (returns it,
    // unwritten) or damaged data (-1); written counts the bytes in out.
    int32_t decodeRun(uint8_t* out, uint32_t room, int32_t stop, uint32_t& written) {
        return model.decodeRun(coder, out, room, stop, written);
    }
    // Forgets the model: a header without the restart flag then fails. The heap stays
    // allocated for a restart of the same size and is freed on destruction.
    void cleanup();

    const PpmContextModel& contextModel() const { return model; }

private:
    uint8_t getByte() { return reader->getByte(*stream); }

    PpmContextModel model;
    RangeDecoder coder;
    BitReader* reader = nullptr;
    UnpackStream* stream = nullptr;
};
