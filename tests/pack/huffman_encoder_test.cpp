/*
 * Tests for BitWriter and the Huffman code builder: bits come out most significant first with zero
 * padding, code lengths stay within a limit while keeping a valid or complete prefix code, and
 * canonical codes follow length and then symbol order. The last test rebuilds the decoder's limit
 * and first-index tables from a Table's lengths and decodes each code back to its symbol.
 */
#include "pack/huffman_encoder.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "pack/bit_writer.h"

namespace {

// Kraft sum scaled by 2^maxLength: each used length l adds 2^(maxLength - l), so a complete prefix
// code sums to exactly 2^maxLength and any valid one to no more.
uint64_t kraft(const std::vector<uint8_t>& lengths, int maxLength) {
    uint64_t sum = 0;
    for (uint8_t l : lengths)
        if (l) sum += uint64_t(1) << (maxLength - l);
    return sum;
}

TEST(BitWriter, WritesMostSignificantBitFirst) {
    BitWriter bw;
    bw.putBits(1, 1);
    bw.putBits(0, 2);
    bw.putBits(0x1F, 5);
    bw.putBits(0xABCD, 16);
    bw.putBits(0x5, 3);
    EXPECT_EQ(bw.bitCount(), 27u);
    const std::vector<uint8_t> out = bw.finish();
    ASSERT_EQ(out.size(), 4u);
    // The bits 1, 00 and 11111 give 10011111, which is 0x9F; the 16-bit value fills the next two
    // bytes, and 27 bits need 4 bytes.
    EXPECT_EQ(out[0], 0x9F);
    EXPECT_EQ(out[1], 0xAB);
    EXPECT_EQ(out[2], 0xCD);
    EXPECT_EQ(out[3], 0xA0);  // 101 then zero padding
}

TEST(BitWriter, WideValuesAndAlignment) {
    BitWriter bw;
    bw.putBits(0x12345678, 32);
    bw.putBits(1, 1);
    bw.alignToByte();
    bw.putBits(0xFF, 8);
    const std::vector<uint8_t> out = bw.finish();
    // After 33 bits the alignment pads the fifth byte to 0x80, so 0xFF starts a new byte.
    const std::vector<uint8_t> want = {0x12, 0x34, 0x56, 0x78, 0x80, 0xFF};
    EXPECT_EQ(out, want);
}

TEST(Huffman, LengthsRespectLimitOnFibonacciFrequencies) {
    // Fibonacci frequencies make an unbounded Huffman tree as deep as possible.
    std::vector<uint32_t> f(40);
    f[0] = f[1] = 1;
    for (size_t i = 2; i < f.size(); i++) f[i] = f[i - 1] + f[i - 2];
    std::vector<uint8_t> len(f.size());
    // Unbounded, these 40 symbols would need codes up to 39 bits, so the limit of 15 must move
    // symbols up.
    huffman::buildLengths(f.data(), f.size(), 15, len.data());
    for (uint8_t l : len) {
        EXPECT_GE(l, 1);
        EXPECT_LE(l, 15);
    }
    EXPECT_EQ(kraft(len, 15), uint64_t(1) << 15);  // complete code
    // More frequent symbols never get longer codes.
    for (size_t i = 1; i < f.size(); i++) EXPECT_LE(len[i], len[i - 1]);
}

TEST(Huffman, LimitHoldsForManySymbolsAndSmallLimits) {
    std::mt19937 rng(7);
    for (int round = 0; round < 200; round++) {
        const size_t n = 2 + rng() % 404;
        std::vector<uint32_t> f(n);
        // A third of the symbols are unused and the rest span powers of two up to 2^23, so the
        // frequencies are very skewed.
        for (auto& x : f) x = (rng() % 3 == 0) ? 0 : (1u << (rng() % 24)) + rng() % 5;
        const int limit = 7 + round % 9;
        std::vector<uint8_t> len(n);
        huffman::buildLengths(f.data(), n, limit, len.data());
        size_t used = 0;
        for (size_t i = 0; i < n; i++) {
            EXPECT_EQ(len[i] == 0, f[i] == 0);
            EXPECT_LE(len[i], limit);
            used += f[i] != 0;
        }
        // The Kraft check needs more than one used symbol and no more than 2^limit of them; with
        // up to 405 symbols and a limit of 7 some rounds leave it out.
        if (used > 1 && used <= (size_t(1) << limit)) {
            EXPECT_LE(kraft(len, limit), uint64_t(1) << limit);
        }
    }
}

TEST(Huffman, OptimalWithoutLimitPressure) {
    const uint32_t f[] = {5, 9, 12, 13, 16, 45};  // the textbook example: 224 bits
    uint8_t len[6];
    // Lengths 1 for 45, 3 for 12, 13 and 16, and 4 for 5 and 9 give 45 + 3 * 41 + 4 * 14 = 224
    // bits.
    huffman::buildLengths(f, 6, 15, len);
    EXPECT_EQ(huffman::codedBits(f, len, 6), 224u);
}

TEST(Huffman, SingleAndNoSymbol) {
    const uint32_t f[] = {0, 0, 7, 0};
    uint8_t len[4];
    huffman::buildLengths(f, 4, 15, len);
    EXPECT_EQ(len[2], 1);
    EXPECT_EQ(len[0] + len[1] + len[3], 0);
    const uint32_t z[] = {0, 0, 0};
    // The preset 9s show that unused symbols get length 0 written, not left as they were.
    uint8_t zl[3] = {9, 9, 9};
    huffman::buildLengths(z, 3, 15, zl);
    EXPECT_EQ(zl[0] + zl[1] + zl[2], 0);
}

TEST(Huffman, CanonicalCodesSortedByLengthThenSymbol) {
    const uint8_t len[] = {3, 0, 2, 3, 2, 4, 4, 3};
    uint16_t code[8];
    huffman::buildCodes(len, 8, code);
    // Length 2: symbols 2, 4 -> 00, 01; length 3: 0, 3, 7 -> 100, 101, 110;
    // length 4: 5, 6 -> 1110, 1111.
    EXPECT_EQ(code[2], 0b00);
    EXPECT_EQ(code[4], 0b01);
    EXPECT_EQ(code[0], 0b100);
    EXPECT_EQ(code[3], 0b101);
    EXPECT_EQ(code[7], 0b110);
    EXPECT_EQ(code[5], 0b1110);
    EXPECT_EQ(code[6], 0b1111);
}

// Decodes with the decoder's table rule (limit / firstIndex / sorted symbols).
TEST(Huffman, CodesDecodeWithTheSpecTableRule) {
    std::mt19937 rng(11);
    for (int round = 0; round < 50; round++) {
        const size_t n = 2 + rng() % 299;
        std::vector<uint32_t> f(n);
        for (auto& x : f) x = rng() % 4 == 0 ? 0 : 1 + (rng() % 1000) * (rng() % 1000);
        huffman::Table t;
        t.build(f.data(), n);
        uint32_t lengthCount[16] = {}, limit[16] = {}, firstIndex[16] = {}, cursor[16] = {};
        // Lengths are counted by their low four bits, and length 0 is cleared so that unused
        // symbols do not move the first indices.
        for (size_t i = 0; i < n; i++) lengthCount[t.lengths[i] & 15]++;
        lengthCount[0] = 0;
        std::vector<uint32_t> symbols(n, 0);
        uint32_t code = 0;
        for (int k = 1; k <= 15; k++) {
            code = (code + lengthCount[k]) * 2;
            // limit[k] is one past the largest left-aligned 16-bit code of length k, capped at
            // 0xFFFF; firstIndex[k] is where the length-k symbols begin in the sorted list.
            limit[k] = std::min<uint32_t>(code << (15 - k), 0xFFFF);
            firstIndex[k] = firstIndex[k - 1] + lengthCount[k - 1];
            cursor[k] = firstIndex[k];
        }
        for (size_t i = 0; i < n; i++)
            if (t.lengths[i]) symbols[cursor[t.lengths[i]]++] = static_cast<uint32_t>(i);
        for (size_t s = 0; s < n; s++) {
            if (!t.lengths[s]) continue;
            // Three different following bit patterns check that the decoded length and symbol
            // depend only on the code's own bits.
            for (uint32_t tail : {0u, 0xFFFFu, 0x5555u}) {
                const uint32_t bits16 =
                    ((uint32_t(t.codes[s]) << (16 - t.lengths[s])) | (tail >> t.lengths[s])) &
                    0xFFFF;
                // The low bit is cleared and lengths are searched upward until the window falls
                // below limit[len].
                const uint32_t b = bits16 & 0xFFFE;
                int len = 1;
                while (len < 15 && b >= limit[len]) len++;
                ASSERT_EQ(len, t.lengths[s]);
                uint32_t index = ((b - limit[len - 1]) >> (16 - len)) + firstIndex[len];
                ASSERT_LT(index, n);
                ASSERT_EQ(symbols[index], s);
            }
        }
    }
}

}  // namespace
