/*
 * Builds the lookup tables for distance, length and short-distance slots once, on the first call
 * of Codes(), and maps a level number to its parameter preset. Codes() returns a function-local
 * static, so every caller shares one instance.
 */
#include "tools/kivpack/lz_codes.h"

#include <algorithm>

namespace kivpack {
namespace lz {

namespace {

const LevelParams kLevels[5] = {
    {4, false, false, 24, 0, false, 16384, 1}, {12, false, false, 48, 1, true, 8192, 1},
    {48, false, false, 128, 1, true, 8192, 1}, {24, true, true, 48, 2, true, 4096, 2},
    {128, true, true, 192, 2, true, 4096, 3},
};

}  // namespace

CodeTables::CodeTables() {
    for (int s = 0; s < kDistSymbols; s++) {
        distBits[s] = s < 4 ? 0 : s < 34 ? static_cast<uint8_t>((s - 4) / 2 + 1) : s < 48 ? 16 : 18;
        distBase[s] = s == 0 ? 0 : distBase[s - 1] + (1u << distBits[s - 1]);
    }
    for (int v = 0, t = 0; v < 256; v++) {
        while (t < 27 && kLenBase[t + 1] <= v) t++;
        lenSlot[v] = static_cast<uint8_t>(t);
    }
    for (int v = 0, t = 0; v < 256; v++) {
        while (t < 7 && kShortBase[t + 1] <= v) t++;
        shortSlot[v] = static_cast<uint8_t>(t);
    }
}

const CodeTables& Codes() {
    static const CodeTables t;
    return t;
}

// Out-of-range levels are clamped: 0 gives level 1's values and 9 gives level 5's.
const LevelParams& Level(int level) { return kLevels[std::min(5, std::max(1, level)) - 1]; }

}  // namespace lz
}  // namespace kivpack
