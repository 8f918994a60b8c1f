// Canonical Huffman tables of the method-29 stream: built from code lengths, decoded by
// comparing the next 16 bits with the left-aligned limit of each code length.
#pragma once

#include <stdint.h>

#include "unpack/bit_reader.h"

struct HuffmanTable {
    static constexpr uint32_t kMaxSymbols = 299;
    // Codes of at most kQuickBits bits are found with one look-up on the next kQuickBits bits.
    static constexpr int kQuickBits = 10;
    static constexpr uint32_t kQuickSize = 1u << kQuickBits;

    uint32_t symbolCount = 0;
    // Exclusive upper bound, left-aligned to 16 bits, of the codes of length <= n.
    uint32_t limit[16] = {};
    // Index in symbols of the first symbol of length n.
    uint32_t firstIndex[16] = {};
    uint16_t symbols[kMaxSymbols] = {};
    // Per kQuickBits-bit prefix: symbol << 8 | code length, or 0 when the code is longer.
    uint32_t quick[kQuickSize] = {};
};

// Fills table from count (<= kMaxSymbols) code lengths; only the low 4 bits of each length
// count and 0 means absent. Any set of lengths gives a table: none is rejected.
void buildTable(const uint8_t* lengths, uint32_t count, HuffmanTable& table);

// The code length of the symbol whose code starts the 16 bits peek (first bit in bit 15).
inline uint32_t codeLength(const HuffmanTable& table, uint32_t peek) {
    const uint32_t quick = table.quick[peek >> (16 - HuffmanTable::kQuickBits)];
    if (quick != 0) return quick & 0xFF;
    const uint32_t b = peek & 0xFFFE;
    uint32_t n = HuffmanTable::kQuickBits + 1;
    while (n < 15 && b >= table.limit[n]) n++;
    return n;
}

// The symbol of a code of length n (from codeLength) that starts the 16 bits peek.
inline uint32_t symbolOf(const HuffmanTable& table, uint32_t peek, uint32_t n) {
    const uint32_t b = peek & 0xFFFE;
    uint32_t index = ((b - table.limit[n - 1]) >> (16 - n)) + table.firstIndex[n];
    if (index >= table.symbolCount) index = 0;
    return table.symbols[index];
}

// Decodes one symbol from the 16 bits peek; n receives the bits it takes.
inline uint32_t decodePeeked(const HuffmanTable& table, uint32_t peek, uint32_t& n) {
    const uint32_t quick = table.quick[peek >> (16 - HuffmanTable::kQuickBits)];
    if (quick != 0) {
        n = quick & 0xFF;
        return quick >> 8;
    }
    n = codeLength(table, peek);
    return symbolOf(table, peek, n);
}

// Decodes one symbol and consumes its code.
inline uint32_t decodeSymbol(BitReader& reader, const HuffmanTable& table) {
    uint32_t n;
    const uint32_t symbol = decodePeeked(table, reader.peek16(), n);
    reader.skipBits(static_cast<int>(n));
    return symbol;
}
