// Test helper: with KIV_FUZZ_SEED_DIR set, the streams that tests decode are saved as seeds
// of the decoder's fuzz target (small ones only), named after the test.
#pragma once

#include <stdint.h>

#include <vector>

void saveFuzzSeed(const std::vector<uint8_t>& packed, uint64_t destSize);
