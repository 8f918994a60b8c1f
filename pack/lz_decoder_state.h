// The decoder's copy state as the parsers mirror it: the four old distances and the last
// copy's length, and how a copy is coded under them.
#pragma once

#include <stdint.h>

#include <algorithm>

#include "pack/lz_codes.h"

struct LzDecoderState {
    // How a copy is coded: 0 = not codable, 1 = repeat of the last copy, 2-5 = old
    // distance 0-3, 6 = short, 7 = long.
    static constexpr int kNotCodable = 0;
    static constexpr int kRepeat = 1;
    static constexpr int kOld = 2;
    static constexpr int kShort = 6;
    static constexpr int kLong = 7;

    uint32_t rep[4];
    uint32_t lastLen;

    // The coding the block writer chooses for a copy of len bytes from distance d.
    int kindOf(uint32_t len, uint32_t d) const {
        using namespace lz;
        if (lastLen != 0 && len == lastLen && d == rep[0]) return kRepeat;
        if (len <= kMaxRepLength)
            for (int i = 0; i < 4; i++)
                if (rep[i] == d) return kOld + i;
        if (len == 2) return d <= 256 ? kShort : kNotCodable;
        const uint32_t b = lengthBonus(d);
        return (len >= 3 + b && len <= std::min(258 + b, kMaxMatch)) ? kLong : kNotCodable;
    }

    // The state after the copy, coded as kind.
    void apply(int kind, uint32_t len, uint32_t d) {
        if (kind == kRepeat) return;
        if (kind >= kOld && kind < kShort) {
            for (int j = kind - kOld; j > 0; j--) rep[j] = rep[j - 1];
        } else {
            rep[3] = rep[2];
            rep[2] = rep[1];
            rep[1] = rep[0];
        }
        rep[0] = d;
        lastLen = len;
    }

    // The main-table symbol of a copy coded as kind.
    static int mainSymbol(int kind, uint32_t len, uint32_t d) {
        using namespace lz;
        if (kind == kRepeat) return 258;
        if (kind < kShort) return 259 + kind - kOld;
        if (kind == kShort) return 263 + Codes().shortSlot[d - 1];
        return 271 + Codes().lenSlot[len - lengthBonus(d) - 3];
    }
};
