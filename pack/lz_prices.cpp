/*
 * Turns symbol statistics into prices in 1/16 bit. estimateLiterals sets the fixed literal prices
 * from a sample of the stretch. The counts that countSymbol gathers become adaptive prices at each
 * refresh(), and clearCounts() returns to the fixed prices until enough symbols are counted again.
 */
#include "pack/lz_prices.h"

#include <math.h>
#include <string.h>

#include <algorithm>

using namespace lz;

namespace {

// Smoothed code length log2(total + n/4) - log2(count + 1/4), clamped to 1..16 bits. With n = 4,
// total 100 and count 0 it gives log2(404) ≈ 8.66 bits, which is 138. Decay rounds up, so a count
// of 1 stays 1 and 0 stays 0.
void refreshTable(uint32_t* cnt, int n, int32_t* price, bool decay) {
    uint64_t total = 0;
    for (int i = 0; i < n; i++) total += cnt[i];
    for (int i = 0; i < n; i++) {
        const double bits = log2((double(total) + n * 0.25) / (double(cnt[i]) + 0.25));
        price[i] = static_cast<int32_t>(std::min(16.0, std::max(1.0, bits)) * LzPrices::kScale);
        if (decay) cnt[i] = (cnt[i] + 1) >> 1;
    }
}

}  // namespace

void LzPrices::estimateLiterals(const uint8_t* data, size_t from, size_t to) {
    uint32_t counts[256] = {};
    size_t n = 0;
    // Only about 65536 bytes are sampled. 200000 bytes give step 3 and about 66667 samples.
    const size_t step = to - from > 65536 ? (to - from) / 65536 : 1;
    for (size_t i = from; i < to; i += step, n++) counts[data[i]]++;
    double bits = 8;
    if (n > 0) {
        bits = 0;
        for (int i = 0; i < 256; i++)
            if (counts[i]) bits -= counts[i] * log2(double(counts[i]) / double(n));
        bits /= double(n);
    }
    // Entropy plus half a bit, held to 4..9 bits. An empty range keeps 8, which becomes 8.5 bits,
    // or 136.
    bits = std::min(9.0, std::max(4.0, bits + 0.5));
    litCost = static_cast<int32_t>(bits * kScale);
    for (int i = 0; i < 256; i++) {
        // Unseen bytes still get a finite price. With 1000 samples a missing byte costs log2(1128
        // / 0.5) + 0.5 ≈ 11.64 bits, or 186.
        const double b = -log2((counts[i] + 0.5) / (double(n) + 128.0)) + 0.5;
        litPrice[i] = static_cast<int32_t>(std::min(12.0, std::max(1.0, b)) * kScale);
    }
}

void LzPrices::clearCounts() {
    memset(aMain, 0, sizeof(aMain));
    memset(aDist, 0, sizeof(aDist));
    memset(aRep, 0, sizeof(aRep));
    isAdaptive = false;
}

void LzPrices::refresh() {
    uint64_t total = 0;
    for (int i = 0; i < kMainSymbols; i++) total += aMain[i];
    // The total includes the halved counts left by earlier refreshes. Below 1024 nothing changes,
    // not even isAdaptive.
    if (total < 1024) return;
    const bool decay = true;
    refreshTable(aMain, kMainSymbols, pMain, decay);
    refreshTable(aDist, kDistanceSymbols, pDist, decay);
    refreshTable(aRep, kRepeatLengthSymbols, pRep, decay);
    isAdaptive = true;
}
