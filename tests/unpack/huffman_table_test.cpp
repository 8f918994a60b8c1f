/*
 * Checks HuffmanTable construction and decoding. buildTable turns code lengths into per-length
 * limits, first indices and a symbol order, and decodePeeked or decodeSymbol map the next 16 input
 * bits to a symbol and its length. referenceDecode restates the limit rule directly.
 * expectSameAsReference compares it with decodePeeked for all 65536 peek values, so any quick
 * look-up inside the table must give the same symbol and length.
 */
#include "unpack/huffman_table.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "tests/support/lz_stream_builder.h"
#include "tests/support/test_bit_writer.h"

namespace {

// The decoding rule written plainly: the smallest length whose limit lies above the
// next 16 bits (lowest bit ignored), then the index within that length.
uint32_t referenceDecode(const HuffmanTable& t, uint32_t peek, uint32_t& length) {
    const uint32_t b = peek & 0xFFFE;
    // If no limit for lengths 1 to 14 lies above b, the code is taken as 15 bits long without
    // comparing limit[15].
    uint32_t n = 15;
    for (uint32_t k = 1; k <= 14; k++) {
        if (b < t.limit[k]) {
            n = k;
            break;
        }
    }
    length = n;
    // Index is how far b lies past the previous length's limit, scaled down to n bits, plus the
    // first index for that length. An index past symbolCount falls back to entry 0.
    uint32_t index = ((b - t.limit[n - 1]) >> (16 - n)) + t.firstIndex[n];
    if (index >= t.symbolCount) index = 0;
    return t.symbols[index];
}

void expectSameAsReference(const std::vector<uint8_t>& lengths) {
    HuffmanTable t;
    buildTable(lengths.data(), static_cast<uint32_t>(lengths.size()), t);
    for (uint32_t peek = 0; peek < 0x10000; peek++) {
        uint32_t n;
        uint32_t refN;
        const uint32_t s = decodePeeked(t, peek, n);
        const uint32_t ref = referenceDecode(t, peek, refN);
        ASSERT_EQ(s, ref) << "peek " << peek;
        ASSERT_EQ(n, refN) << "peek " << peek;
    }
}

}  // namespace

// Symbols are ordered by length and then by symbol number: 1 (length 1), 0 (length 2), then 2, 3
// and 5. limit[1] is one code times 0x8000, and limit[2] adds 0x4000.
TEST(HuffmanTable, BuildsLimitsAndSymbolOrder) {
    // Symbols 0..5 with lengths 2, 1, 3, 3, 0, 3 (one short code of length 3 unused).
    const uint8_t lengths[] = {2, 1, 3, 3, 0, 3};
    HuffmanTable t;
    buildTable(lengths, 6, t);
    // symbolCount is the number of lengths passed, 6, not the 5 symbols that have codes.
    EXPECT_EQ(t.symbolCount, 6u);
    EXPECT_EQ(t.limit[1], 0x8000u);
    EXPECT_EQ(t.limit[2], 0xC000u);
    EXPECT_EQ(t.limit[3], 0xFFFFu);  // 0x10000 capped
    EXPECT_EQ(t.firstIndex[1], 0u);
    EXPECT_EQ(t.firstIndex[2], 1u);
    EXPECT_EQ(t.firstIndex[3], 2u);
    const uint16_t order[] = {1, 0, 2, 3, 5, 0};
    for (int i = 0; i < 6; i++) EXPECT_EQ(t.symbols[i], order[i]) << i;
}

// The lengths form a complete code. After each symbol the reader must stand exactly at the sum of
// the code lengths so far.
TEST(HuffmanTable, DecodesCanonicalCodes) {
    const std::vector<uint8_t> lengths = {2, 1, 4, 4, 0, 4, 5, 5};  // complete
    const std::vector<uint32_t> codes = canonicalCodes(lengths);
    TestBitWriter w;
    const uint32_t sequence[] = {1, 0, 7, 2, 5, 6, 3, 1, 1, 7};
    for (uint32_t s : sequence) w.put(codes[s], lengths[s]);
    const std::vector<uint8_t> bytes = w.finish();
    HuffmanTable t;
    buildTable(lengths.data(), static_cast<uint32_t>(lengths.size()), t);
    BitReader reader;
    reader.setData(bytes.data(), static_cast<uint32_t>(bytes.size()));
    size_t bits = 0;
    for (uint32_t s : sequence) {
        EXPECT_EQ(decodeSymbol(reader, t), s);
        bits += lengths[s];
        EXPECT_EQ(static_cast<size_t>(reader.bytePos * 8 + reader.bitPos), bits);
    }
}

// With no codes, every peek falls through to length 15 and index 0, so each decode returns symbol
// 0 and advances 15 bits.
TEST(HuffmanTable, AllLengthsZeroGiveSymbolZeroIn15Bits) {
    const std::vector<uint8_t> lengths(20, 0);
    HuffmanTable t;
    buildTable(lengths.data(), 20, t);
    const uint8_t data[8] = {0xFF, 0x12, 0x34, 0x56, 0x78, 0x9A, 0, 0};
    BitReader reader;
    reader.setData(data, sizeof(data));
    EXPECT_EQ(decodeSymbol(reader, t), 0u);
    EXPECT_EQ(reader.bytePos * 8 + reader.bitPos, 15);
    EXPECT_EQ(decodeSymbol(reader, t), 0u);
    EXPECT_EQ(reader.bytePos * 8 + reader.bitPos, 30);
}

// Only the low four bits count: 0x11 and 0x21 both give 1, and 0xF0 gives 0. Peek 0x0000 gives the
// first 1-bit code, symbol 0, and 0x8000 gives the second, symbol 1.
TEST(HuffmanTable, OnlyLowFourBitsOfLengthsCount) {
    const uint8_t lengths[] = {0x11, 0x21, 0xF0};  // 1, 1, absent
    HuffmanTable t;
    buildTable(lengths, 3, t);
    EXPECT_EQ(t.limit[1], 0xFFFFu);  // two 1-bit codes fill the code space
    uint32_t n;
    EXPECT_EQ(decodePeeked(t, 0x0000, n), 0u);
    EXPECT_EQ(decodePeeked(t, 0x8000, n), 1u);
    EXPECT_EQ(n, 1u);
}

// The quick look-up must not change any result of the limit comparisons, whatever the
// lengths: complete, incomplete, over-subscribed, long codes, random.
TEST(HuffmanTable, QuickLookUpAgreesWithLimitRule) {
    expectSameAsReference(std::vector<uint8_t>(299, 9));
    expectSameAsReference(std::vector<uint8_t>(20, 0));
    std::vector<uint8_t> skewed(60);
    for (int i = 0; i < 60; i++) skewed[i] = static_cast<uint8_t>(i < 15 ? i + 1 : 15);
    expectSameAsReference(skewed);
    std::vector<uint8_t> over(17, 1);  // over-subscribed: 17 codes of one bit
    expectSameAsReference(over);
    std::mt19937 rng(29);
    for (int round = 0; round < 40; round++) {
        std::vector<uint8_t> lengths(round % 2 ? 299 : 28);
        const int maxLength = 1 + round % 15;
        for (auto& l : lengths) l = static_cast<uint8_t>(rng() % (maxLength + 1));
        expectSameAsReference(lengths);
    }
}
