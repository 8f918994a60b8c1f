// Prices of literals and copies for the method-29 parsers, in 1/16 bit: fixed estimates
// from the stretch's byte statistics (what the greedy and lazy parsers weigh), and for
// the optimal parser adaptive prices from the symbols it has chosen so far.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "pack/lz_codes.h"
#include "pack/lz_decoder_state.h"

class LzPrices {
public:
    static constexpr int kScale = 16;  // costs in 1/16 bit

    // The literal prices of the bytes data[from, to) (a sample of them).
    void estimateLiterals(const uint8_t* data, size_t from, size_t to);

    // Adaptive prices: counts of the symbols the parse chose (halved at each refresh)
    // turned into code-length estimates, once 1024 symbols are counted.
    void clearCounts();
    void refresh();
    void countSymbol(int sym, uint32_t len, uint32_t dist) {
        using namespace lz;
        aMain[sym]++;
        if (sym >= 259 && sym <= 262)
            aRep[Codes().lenSlot[len - 2]]++;
        else if (sym >= 271)
            aDist[Codes().distSlot(dist - 1)]++;
    }
    bool adaptive() const { return isAdaptive; }

    int32_t literalCost(uint8_t c) const { return isAdaptive ? pMain[c] : litPrice[c]; }
    // Price of a long copy split into its length part (coded length v) and distance part.
    int32_t longLenCost(uint32_t v) const {
        using namespace lz;
        const int ls = Codes().lenSlot[v];
        return (isAdaptive ? pMain[271 + ls] : 6 * kScale) + kLengthBits[ls] * kScale;
    }
    int32_t longDistCost(uint32_t d) const {
        using namespace lz;
        const int s = Codes().distSlot(d - 1);
        const int w = kDistanceSlots.bits[s];
        return (isAdaptive ? pDist[s] : 5 * kScale) +
               (s > 9 ? (w - 4) * kScale + 3 * kScale + kScale / 2 : w * kScale);
    }
    // The symbol of old distance k, and the length part of an old-distance copy of len.
    int32_t repHeadCost(int k) const { return isAdaptive ? pMain[259 + k] : (k ? kScale : 0); }
    int32_t repLenCost(uint32_t len) const {
        using namespace lz;
        const int ls = Codes().lenSlot[len - 2];
        return (isAdaptive ? pRep[ls] : 8 * kScale) + kLengthBits[ls] * kScale;
    }
    // A copy coded as kind (LzDecoderState).
    int32_t matchCost(int kind, uint32_t len, uint32_t d) const;

    // What a copy saves against literals at the fixed prices (greedy and lazy parsing).
    int32_t longScore(uint32_t len, uint32_t d) const {
        using namespace lz;
        const uint32_t v = len - lengthBonus(d) - 3;
        return int32_t(len) * litCost - (6 + lenExtraBits(v)) * kScale - distCost(d);
    }
    int32_t shortScore(uint32_t d) const {
        using namespace lz;
        return 2 * litCost - (6 + kShortBits[Codes().shortSlot[d - 1]]) * kScale;
    }
    int32_t repScore(int i, uint32_t len) const {
        return int32_t(len) * litCost - (5 + (i ? 1 : 0) + 3 + lenExtraBits(len - 2)) * kScale;
    }
    int32_t averageLiteralCost() const { return litCost; }

private:
    static int32_t lenExtraBits(uint32_t v) {
        using namespace lz;
        return kLengthBits[Codes().lenSlot[v]];
    }
    int32_t distCost(uint32_t d) const {
        using namespace lz;
        const int s = Codes().distSlot(d - 1);
        const int w = kDistanceSlots.bits[s];
        return (5 + (s > 9 ? (w - 4) + 3 : w)) * kScale;
    }

    int32_t litCost = 9 * kScale;
    int32_t litPrice[256];
    uint32_t aMain[kMainSymbols], aDist[kDistanceSymbols], aRep[kRepeatLengthSymbols];
    int32_t pMain[kMainSymbols], pDist[kDistanceSymbols], pRep[kRepeatLengthSymbols];
    bool isAdaptive = false;
};

inline int32_t LzPrices::matchCost(int kind, uint32_t len, uint32_t d) const {
    using namespace lz;
    if (isAdaptive) {
        const CodeTables& ct = Codes();
        switch (kind) {
            case LzDecoderState::kRepeat:
                return pMain[258];
            case LzDecoderState::kOld:
            case LzDecoderState::kOld + 1:
            case LzDecoderState::kOld + 2:
            case LzDecoderState::kOld + 3: {
                const int ls = ct.lenSlot[len - 2];
                return pMain[259 + kind - LzDecoderState::kOld] + pRep[ls] +
                       kLengthBits[ls] * kScale;
            }
            case LzDecoderState::kShort: {
                const int k = ct.shortSlot[d - 1];
                return pMain[263 + k] + kShortBits[k] * kScale;
            }
            default: {
                const int ls = ct.lenSlot[len - lengthBonus(d) - 3];
                const int s = ct.distSlot(d - 1);
                const int w = kDistanceSlots.bits[s];
                return pMain[271 + ls] + kLengthBits[ls] * kScale + pDist[s] +
                       (s > 9 ? (w - 4) * kScale + 3 * kScale + kScale / 2 : w * kScale);
            }
        }
    }
    switch (kind) {
        case LzDecoderState::kRepeat:
            return 4 * kScale;
        case LzDecoderState::kOld:
        case LzDecoderState::kOld + 1:
        case LzDecoderState::kOld + 2:
        case LzDecoderState::kOld + 3:
            return int32_t(len) * litCost - repScore(kind - LzDecoderState::kOld, len);
        case LzDecoderState::kShort:
            return 2 * litCost - shortScore(d);
        default:
            return int32_t(len) * litCost - longScore(len, d);
    }
}
