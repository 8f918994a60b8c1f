// Test helper: saving decoded streams as fuzz seeds.
#include "tests/support/fuzz_seed.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

// Does nothing unless the variable is set; the seed is kept to 4096 bytes, and destSize to what 3
// header bytes hold.
void saveFuzzSeed(const std::vector<uint8_t>& packed, uint64_t destSize) {
    const char* dir = getenv("KIV_FUZZ_SEED_DIR");
    if (dir == nullptr || packed.size() + 5 > 4096 || destSize > 0x7FFFFF) return;
    // One counter for the whole process keeps names unique across calls within a test.
    static int counter = 0;
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    const std::string path = std::string(dir) + "/" + info->test_suite_name() + "-" + info->name() +
                             "-" + std::to_string(counter++);
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr) return;
    // The fuzz target's header: one file, its size, no split.
    const uint8_t header[5] = {0, static_cast<uint8_t>(destSize),
                               static_cast<uint8_t>(destSize >> 8),
                               static_cast<uint8_t>(destSize >> 16), 0};
    // The header bytes are 0, destSize as 3 little-endian bytes, then 0.
    fwrite(header, 1, sizeof(header), f);
    fwrite(packed.data(), 1, packed.size(), f);
    fclose(f);
}
