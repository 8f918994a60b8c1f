// Building canonical Huffman tables and their quick look-up.
#include "unpack/huffman_table.h"

#include <string.h>

void buildTable(const uint8_t* lengths, uint32_t count, HuffmanTable& table) {
    uint32_t lengthCount[16] = {};
    uint32_t cursor[16] = {};
    memset(table.symbols, 0, sizeof(table.symbols));
    for (uint32_t i = 0; i < count; i++) lengthCount[lengths[i] & 15]++;
    lengthCount[0] = 0;
    table.limit[0] = 0;
    table.firstIndex[0] = 0;
    // The code never overflows: at most 299 symbols doubled 15 times stay below 2^25.
    uint32_t code = 0;
    for (int n = 1; n < 16; n++) {
        code = (code + lengthCount[n]) * 2;
        const uint32_t limit = code << (15 - n);
        table.limit[n] = limit < 0xFFFF ? limit : 0xFFFF;
        table.firstIndex[n] = table.firstIndex[n - 1] + lengthCount[n - 1];
        cursor[n] = table.firstIndex[n];
    }
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t n = lengths[i] & 15;
        if (n != 0) table.symbols[cursor[n]++] = static_cast<uint16_t>(i);
    }
    table.symbolCount = count;

    // Limits of lengths up to kQuickBits are multiples of 2^(16 - n) (or 0xFFFF, above every
    // input), so every 16-bit value with the same kQuickBits-bit prefix gives the same length
    // and symbol: the prefix's first value stands for all of them.
    constexpr uint32_t kShift = 16 - HuffmanTable::kQuickBits;
    for (uint32_t prefix = 0; prefix < HuffmanTable::kQuickSize; prefix++) {
        const uint32_t b = prefix << kShift;
        uint32_t entry = 0;
        for (uint32_t n = 1; n <= static_cast<uint32_t>(HuffmanTable::kQuickBits); n++) {
            if (b < table.limit[n]) {
                entry = symbolOf(table, b, n) << 8 | n;
                break;
            }
        }
        table.quick[prefix] = entry;
    }
}
