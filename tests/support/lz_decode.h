// Test helper: a method-29 stream decoded whole from memory, read in pieces of `chunk`
// bytes; saved as a fuzz seed too (fuzz_seed.h).
#pragma once

#include <stdint.h>

#include <vector>

std::vector<uint8_t> decodeLzStream(const std::vector<uint8_t>& packed, uint64_t destSize,
                                    uint32_t chunk = 0x8000);
