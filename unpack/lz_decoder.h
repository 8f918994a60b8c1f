// The method-29 decoder: LZ with a 4 MB window, filters and the PPM text model.
#pragma once

#include <stdint.h>

#include "unpack/unpack_stream.h"

class LzDecoder {
public:
    // Allocates the window; a failed allocation is the fatal out-of-memory error.
    explicit LzDecoder(UnpackStream& stream);
    ~LzDecoder();
    LzDecoder(const LzDecoder&) = delete;
    LzDecoder& operator=(const LzDecoder&) = delete;

    // Decodes one file of destSize bytes; any version but 29 returns at once.
    void unpack(int version, bool solid);

    uint64_t destSize = 0;

private:
    UnpackStream& stream;
};
