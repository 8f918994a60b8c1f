/*
 * Holds the parser settings for levels 1 to 5 and returns one set for a given level number.
 */
#include "pack/lz_codes.h"

#include <algorithm>

namespace lz {

namespace {

const LevelParams kLevels[5] = {
    {4, false, false, 24, 0, false, 1},  {12, false, false, 48, 1, true, 1},
    {48, false, false, 128, 1, true, 1}, {24, true, true, 48, 2, true, 2},
    {128, true, true, 192, 2, true, 2},
};

}  // namespace

// Out-of-range levels are clamped before indexing, so 0 gives level 1's settings and 9 gives level
// 5's.
const LevelParams& Level(int level) { return kLevels[std::min(5, std::max(1, level)) - 1]; }

}  // namespace lz
