/*
 * Tests for Crc32: known values from checksumOf, and two properties of Update. Feeding the data in
 * two pieces gives the same value as feeding it at once. The faster path agrees with a bit-by-bit
 * reference across many lengths and start offsets.
 */
#include "base/crc32.h"

#include <gtest/gtest.h>

#include <vector>

TEST(Crc32, StandardCheckValue) {
    // 0xCBF43926 is the standard CRC-32 check value for "123456789".
    EXPECT_EQ(Crc32::checksumOf("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(Crc32::checksumOf("sChyba", 6), 0xebeb288du);
    EXPECT_EQ(Crc32::checksumOf("$LTRLTR", 7), 0x50a17ae8u);
    EXPECT_EQ(Crc32::checksumOf("$STARTDLG", 9), 0x3478d231u);
}

TEST(Crc32, SplitAnywhereGivesTheSameValue) {
    std::vector<uint8_t> data(1000);
    for (size_t i = 0; i < data.size(); i++) data[i] = static_cast<uint8_t>(i * 131 + 7);
    const uint32_t whole = Crc32::Update(0xFFFFFFFF, data.data(), data.size());
    // The splits include 0 and the full length, so empty updates are covered.
    for (size_t split : {0, 1, 3, 7, 8, 9, 63, 500, 999, 1000}) {
        uint32_t c = Crc32::Update(0xFFFFFFFF, data.data(), split);
        c = Crc32::Update(c, data.data() + split, data.size() - split);
        EXPECT_EQ(c, whole) << split;
    }
}

// Every length and alignment around the fast path's block sizes gives the table result.
TEST(Crc32, FastPathMatchesTheTableLoop) {
    std::vector<uint8_t> data(5000);
    uint32_t seed = 12345;
    for (uint8_t& b : data) {
        // A linear congruential sequence gives repeatable test bytes.
        seed = seed * 1103515245 + 12345;
        b = static_cast<uint8_t>(seed >> 16);
    }
    // The reference processes one bit at a time with the reflected polynomial 0xEDB88320 and no
    // final inversion, matching what Update returns.
    auto slow = [](uint32_t crc, const uint8_t* p, size_t n) {
        for (size_t i = 0; i < n; i++) {
            crc ^= p[i];
            for (int k = 0; k < 8; k++) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320 : crc >> 1;
        }
        return crc;
    };
    // These offsets move the start off word alignment.
    for (size_t offset : {0, 1, 3, 8, 13}) {
        for (size_t n : {255, 256, 257, 300, 319, 320, 321, 1000, 4096, 4987}) {
            EXPECT_EQ(Crc32::Update(0x12345678, data.data() + offset, n),
                      slow(0x12345678, data.data() + offset, n))
                << offset << " " << n;
        }
    }
}
