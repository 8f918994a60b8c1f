// Test-only driver of PPM-coded files: the escape codes of the PPM blocks (end of block,
// end of file, byte copies) without the LZ decoder. A block that switches to LZ or a
// filter record stops the file.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "unpack/bit_reader.h"
#include "unpack/ppm_model.h"
#include "unpack/unpack_stream.h"

// Packed bytes from memory, optionally in small pieces; unpacked bytes to a vector.
class MemoryUnpackStream : public UnpackStream {
public:
    MemoryUnpackStream(const std::vector<uint8_t>& packed, uint32_t piece = 0xFFFFFFFF)
        : data(packed), pieceSize(piece) {}
    int32_t readPacked(void* dst, uint32_t size) override;
    void writeUnpacked(const void* src, uint32_t size) override;

    std::vector<uint8_t> output;

private:
    const std::vector<uint8_t>& data;
    size_t pos = 0;
    uint32_t pieceSize;
};

enum class PpmDriveEnd { EndOfFile, DecodeError, HeaderFailed, NotPpm, Unsupported, TooLong };

struct PpmFileDriver {
    PpmModel ppm;
    BitReader reader;
    int32_t escapeChar = 2;
    std::vector<uint8_t> history;
    // Decodes one file's packed data into out (at most limit bytes); solid keeps the model
    // and escape byte of the previous file.
    PpmDriveEnd decodeFile(MemoryUnpackStream& stream, bool solid, size_t limit,
                           std::vector<uint8_t>& out);

private:
    bool readBlockHeader(MemoryUnpackStream& stream, PpmDriveEnd& end);
};
