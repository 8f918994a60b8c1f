/*
 * Saves the stream as a fuzz seed, runs LzDecoder over a MemoryStream of it with method 29, not
 * solid, and returns stream.output.
 */
#include "tests/support/lz_decode.h"

#include <memory>

#include "tests/support/fuzz_seed.h"
#include "tests/support/memory_stream.h"
#include "unpack/lz_decoder.h"

std::vector<uint8_t> decodeLzStream(const std::vector<uint8_t>& packed, uint64_t destSize,
                                    uint32_t chunk) {
    saveFuzzSeed(packed, destSize);
    MemoryStream stream(packed, chunk);
    auto decoder = std::make_unique<LzDecoder>(stream);
    decoder->destSize = destSize;
    decoder->unpack(29, false);
    return stream.output;
}
