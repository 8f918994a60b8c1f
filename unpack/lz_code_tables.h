// The code space of the method-29 LZ stream: the window, the symbol counts of the four
// tables, and the slots of lengths and distances (the base of each slot and the number of
// extra bits after its symbol). The decoder reads with them, the packer writes with them:
// this is their one definition.
#pragma once

#include <stdint.h>

inline constexpr uint32_t kWindowSize = 0x400000;
inline constexpr uint32_t kWindowMask = kWindowSize - 1;

// The code lengths of one table header, in this order: literals, lengths and the
// end/filter/repeat symbols; distance slots; the low 4 bits of long distances; the lengths
// of repeated copies.
inline constexpr int kMainSymbols = 299;
inline constexpr int kDistanceSymbols = 60;
inline constexpr int kLowDistanceSymbols = 17;
inline constexpr int kRepeatLengthSymbols = 28;
inline constexpr int kTableLengths =
    kMainSymbols + kDistanceSymbols + kLowDistanceSymbols + kRepeatLengthSymbols;
static_assert(kTableLengths == 404, "the table header holds 404 code lengths");
// The code that codes those lengths: 16 lengths (added to the previous table's) and
// 4 repeat and zero-run symbols.
inline constexpr int kLengthCodeSymbols = 20;

inline constexpr uint8_t kLengthBase[28] = {0,  1,  2,  3,   4,   5,   6,   7,  8,  10,
                                            12, 14, 16, 20,  24,  28,  32,  40, 48, 56,
                                            64, 80, 96, 112, 128, 160, 192, 224};
inline constexpr uint8_t kLengthBits[28] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                            2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
inline constexpr uint8_t kShortBase[8] = {0, 4, 8, 16, 32, 64, 128, 192};
inline constexpr uint8_t kShortBits[8] = {2, 2, 3, 4, 5, 6, 6, 6};

// Distance slots 0..3 are single distances, 4..33 come in pairs per power of two, 34..47
// are 64 KB wide and 48..59 256 KB; the last one ends at the window size.
struct DistanceSlots {
    uint32_t base[kDistanceSymbols];
    uint8_t bits[kDistanceSymbols];
};

constexpr DistanceSlots makeDistanceSlots() {
    DistanceSlots slots{};
    for (int s = 0; s < kDistanceSymbols; s++) {
        uint8_t bits = 0;
        if (s >= 48) {
            bits = 18;
        } else if (s >= 34) {
            bits = 16;
        } else if (s >= 4) {
            bits = static_cast<uint8_t>((s - 2) / 2);
        }
        slots.bits[s] = bits;
        if (s + 1 < kDistanceSymbols) slots.base[s + 1] = slots.base[s] + (1u << bits);
    }
    return slots;
}

inline constexpr DistanceSlots kDistanceSlots = makeDistanceSlots();
static_assert(kDistanceSlots.base[4] == 4 && kDistanceSlots.bits[4] == 1, "slot 4");
static_assert(kDistanceSlots.base[10] == 32 && kDistanceSlots.bits[10] == 4, "slot 10");
static_assert(kDistanceSlots.base[34] == 131072 && kDistanceSlots.bits[34] == 16, "slot 34");
static_assert(kDistanceSlots.base[48] == 1048576 && kDistanceSlots.bits[48] == 18, "slot 48");
static_assert(kDistanceSlots.base[kDistanceSymbols - 1] + (1u << 18) == kWindowSize,
              "the last slot reaches the window size");
