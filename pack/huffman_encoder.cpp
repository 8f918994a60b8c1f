#include "pack/huffman_encoder.h"

#include <algorithm>

namespace huffman {

namespace {

// Plain Huffman code lengths (unbounded) by the two-queue method over symbols sorted
// by frequency. Returns depth per used symbol in depths (indexed like syms).
void huffmanDepths(const std::vector<uint32_t>& sortedFreqs, std::vector<int>& depths) {
    const size_t n = sortedFreqs.size();
    depths.assign(n, 0);
    if (n == 1) {
        depths[0] = 1;
        return;
    }
    // Nodes 0..n-1 are leaves, n..2n-2 internal; parent links give depths.
    std::vector<uint64_t> weight(2 * n - 1);
    std::vector<size_t> parent(2 * n - 1, 0);
    for (size_t i = 0; i < n; i++) weight[i] = sortedFreqs[i];
    size_t leaf = 0, inner = n, next = n;
    auto takeMin = [&]() -> size_t {
        if (leaf < n && (inner >= next || weight[leaf] <= weight[inner])) return leaf++;
        return inner++;
    };
    for (; next < 2 * n - 1; next++) {
        const size_t a = takeMin();
        const size_t b = takeMin();
        weight[next] = weight[a] + weight[b];
        parent[a] = parent[b] = next;
    }
    std::vector<int> d(2 * n - 1, 0);
    for (size_t i = 2 * n - 2; i-- > 0;) d[i] = d[parent[i]] + 1;
    for (size_t i = 0; i < n; i++) depths[i] = d[i];
}

}  // namespace

void buildLengths(const uint32_t* freqs, size_t count, int maxLength, uint8_t* lengths) {
    std::vector<uint32_t> syms;
    for (size_t i = 0; i < count; i++) {
        lengths[i] = 0;
        if (freqs[i] != 0) syms.push_back(static_cast<uint32_t>(i));
    }
    if (syms.empty()) return;
    // Ascending frequency; ties by symbol for determinism.
    std::stable_sort(syms.begin(), syms.end(),
                     [&](uint32_t a, uint32_t b) { return freqs[a] < freqs[b]; });
    std::vector<uint32_t> sorted(syms.size());
    for (size_t i = 0; i < syms.size(); i++) sorted[i] = freqs[syms[i]];
    std::vector<int> depth;
    huffmanDepths(sorted, depth);

    // Limit: clamp, then lengthen the least frequent codes until Kraft holds.
    const uint64_t full = uint64_t(1) << maxLength;
    uint64_t kraft = 0;
    for (size_t i = 0; i < depth.size(); i++) {
        if (depth[i] > maxLength) depth[i] = maxLength;
        kraft += full >> depth[i];
    }
    while (kraft > full) {
        // The longest code below the limit (least frequent among equals) grows by one:
        // the smallest possible decrease of the Kraft sum.
        size_t best = depth.size();
        for (size_t i = 0; i < depth.size(); i++) {
            if (depth[i] < maxLength && (best == depth.size() || depth[i] > depth[best])) best = i;
        }
        if (best == depth.size()) break;  // more symbols than 2^maxLength: cannot fit
        kraft -= full >> (depth[best] + 1);
        depth[best]++;
    }
    // Shorten the most frequent codes where room is left.
    for (size_t i = depth.size(); i-- > 0;) {
        while (depth[i] > 1 && kraft + (full >> depth[i]) <= full) {
            kraft += full >> depth[i];
            depth[i]--;
        }
    }
    for (size_t i = 0; i < syms.size(); i++) lengths[syms[i]] = static_cast<uint8_t>(depth[i]);
}

void buildCodes(const uint8_t* lengths, size_t count, uint16_t* codes) {
    uint32_t lengthCount[16] = {};
    for (size_t i = 0; i < count; i++) lengthCount[lengths[i] & 15]++;
    lengthCount[0] = 0;
    uint32_t next[16] = {};
    uint32_t code = 0;
    for (int n = 1; n <= 15; n++) {
        code = (code + lengthCount[n - 1]) << 1;
        next[n] = code;
    }
    for (size_t i = 0; i < count; i++) {
        const int len = lengths[i] & 15;
        codes[i] = len ? static_cast<uint16_t>(next[len]++) : 0;
    }
}

uint64_t codedBits(const uint32_t* freqs, const uint8_t* lengths, size_t count) {
    uint64_t bits = 0;
    for (size_t i = 0; i < count; i++) bits += uint64_t(freqs[i]) * lengths[i];
    return bits;
}

void Table::build(const uint32_t* freqs, size_t count, int maxLength) {
    lengths.assign(count, 0);
    buildLengths(freqs, count, maxLength, lengths.data());
    codes.assign(count, 0);
    buildCodes(lengths.data(), count, codes.data());
}

void Table::setLengths(const uint8_t* lens, size_t count) {
    lengths.assign(lens, lens + count);
    codes.assign(count, 0);
    buildCodes(lengths.data(), count, codes.data());
}

}  // namespace huffman
