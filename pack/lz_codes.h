// The code space of the method-29 LZ stream that the parser prices and the block writer
// emits: window, symbol counts, length and distance slots, and the settings per level.
#pragma once

#include <stdint.h>

#include "unpack/lz_code_tables.h"

namespace lz {

// Window, symbol counts and slots are the decoder's (unpack/lz_code_tables.h).
constexpr uint32_t kMaxDist = kWindowSize;

constexpr uint32_t kMaxRepLength = 257;  // repeatLengthTable: base 224 + 31 + 2
// Longest copy the encoder emits. Long matches could reach 260 (258 + the bonus of 2),
// but a decoder that flushes its window when fewer than 260 bytes are free before the
// unflushed data would, after a 260-byte copy into exactly
// 260 free bytes, see windowPos == flushedPos and take the window for flushed. With at
// most 259 bytes per copy that state cannot arise.
constexpr uint32_t kMaxMatch = 259;

struct CodeTables {
    uint8_t lenSlot[256] = {};    // length value (0..255) -> symbol of the length rows
    uint8_t shortSlot[256] = {};  // distance - 1 (0..255) -> short-distance index
    constexpr CodeTables() {
        for (int v = 0, t = 0; v < 256; v++) {
            while (t < 27 && kLengthBase[t + 1] <= v) t++;
            lenSlot[v] = static_cast<uint8_t>(t);
        }
        for (int v = 0, t = 0; v < 256; v++) {
            while (t < 7 && kShortBase[t + 1] <= v) t++;
            shortSlot[v] = static_cast<uint8_t>(t);
        }
    }
    // Slots 4..33 come in pairs per power of two, 34..47 are 64 KB wide, 48..59 256 KB.
    int distSlot(uint32_t x) const {  // x = distance - 1
        if (x < 4) return static_cast<int>(x);
        if (x < 0x20000) {
            const int top = 31 - __builtin_clz(x);
            return 2 * top + static_cast<int>((x >> (top - 1)) & 1);
        }
        if (x < 0x100000) return 34 + static_cast<int>((x - 0x20000) >> 16);
        return 48 + static_cast<int>((x - 0x100000) >> 18);
    }
};

inline constexpr CodeTables kCodeTables;
inline const CodeTables& Codes() { return kCodeTables; }

// Long copies at distances from 8 KB and from 256 KB are coded 1 and 2 bytes shorter.
inline uint32_t lengthBonus(uint32_t d) {
    return (d >= 0x2000 ? 1u : 0u) + (d >= 0x40000 ? 1u : 0u);
}

struct LevelParams {
    int chain;     // hash-chain steps, or with tree the depth of the binary-tree search
    bool tree;     // binary trees instead of hash chains
    bool optimal;  // cost-based optimal parsing (needs tree)
    uint32_t nice;
    int lazy;
    bool insertAll;
    int states;  // optimal parsing: decoder states kept per position
};

// -m1 .. -m5; values outside are clamped.
const LevelParams& Level(int level);

}  // namespace lz
