// Huffman code lengths (limited to 15 bits) and the canonical codes that the
// decoder's table building assigns: symbols sorted by code
// length, then by symbol value, codes counted upward from 0 within each length.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace huffman {

constexpr int kMaxCodeLength = 15;

// Optimal-ish code lengths for freqs[0..count-1] with no length above maxLength.
// Symbols with frequency 0 get length 0. A single used symbol gets length 1.
// The resulting lengths always satisfy the Kraft inequality (sum 2^-len <= 1).
void buildLengths(const uint32_t* freqs, size_t count, int maxLength, uint8_t* lengths);

// Canonical codes for lengths[0..count-1] (0 = unused symbol): the code of each used
// symbol, right-aligned, to be written with its length as the bit count.
void buildCodes(const uint8_t* lengths, size_t count, uint16_t* codes);

// Sum of freq * length over all symbols (the coded size in bits, without extra bits).
uint64_t codedBits(const uint32_t* freqs, const uint8_t* lengths, size_t count);

// An encoder table: lengths plus canonical codes.
struct Table {
    std::vector<uint8_t> lengths;
    std::vector<uint16_t> codes;
    void build(const uint32_t* freqs, size_t count, int maxLength = kMaxCodeLength);
    // Uses given lengths (as transmitted) to make the codes.
    void setLengths(const uint8_t* lens, size_t count);
};

}  // namespace huffman
