/*
 * Compresses files into LZ blocks. Each file is filtered (Delta or x86) in a copy, appended to a
 * sliding history window, parsed into tokens, and the tokens are Huffman-coded into one or more
 * blocks. Low levels parse with hash chains and lazy matching, high levels with binary trees and
 * multi-state optimal parsing. Both keep a mirror of the decoder's old distances and last length,
 * so each match gets the code the decoder will read. Emission splits the tokens into blocks and
 * writes code-length headers, either absolute or relative to the tables in force, and may keep the
 * previous tables for the first block of a continued group. In solid mode the window, decoder
 * mirror, filter numbering and tables carry over between compressFile calls until reset; otherwise
 * every file starts a new group.
 */
#include "tools/kivpack/lz_encoder.h"

#include <math.h>
#include <string.h>

#include <algorithm>

#include "tools/kivpack/bit_writer.h"
#include "tools/kivpack/huffman_encoder.h"

using kivpack::BitWriter;
namespace filters = kivpack::filters;
namespace huffman = kivpack::huffman;

namespace {

// The history kept before each new file is 4 MiB; chain and son are indexed modulo this size
// through kWindowMask.
constexpr uint32_t kWindowSize = 0x400000;
constexpr uint32_t kWindowMask = kWindowSize - 1;
constexpr uint32_t kMaxDist = kWindowSize;
// Main-table layout: 0-255 literals, 256 end of block, 257 filter record, 258 repeat of the last
// match, 259-262 old distances 0-3, 263-270 short-distance slots, 271-298 long-match length slots.
constexpr int kMainSymbols = 299;
constexpr int kDistSymbols = 60;
// The low table codes the low 4 bits of long distances in slots above 9, plus symbol 16, which
// repeats the current low value 16 times.
constexpr int kLowSymbols = 17;
// The rep table codes the length slot of matches at an old distance.
constexpr int kRepSymbols = 28;
constexpr int kTableLengths = kMainSymbols + kDistSymbols + kLowSymbols + kRepSymbols;  // 404
// Code-length alphabet: 0-15 is a length, or its difference mod 16 from the previous tables. 16
// and 17 repeat the preceding length, and 18 and 19 are runs of zeros. The second symbol of each
// pair takes 7 extra bits instead of 3.
constexpr int kLengthCodes = 20;

constexpr uint32_t kMaxRepLength = 257;  // repeatLengthTable: base 224 + 31 + 2
// Longest copy the encoder emits. Long matches could reach 260 (258 + the bonus of 2),
// but a decoder that flushes its window when fewer than 260 bytes are free before the
// unflushed data would, after a 260-byte copy into exactly
// 260 free bytes, see windowPos == flushedPos and take the window for flushed. With at
// most 259 bytes per copy that state cannot arise.
constexpr uint32_t kMaxMatch = 259;

// Slot t covers the values kLenBase[t] to kLenBase[t] + 2^kLenBits[t] - 1. For example, value 13
// is slot 10 (base 12, 1 extra bit holding 1), and slot 27 covers 224-255.
const uint8_t kLenBase[28] = {0,  1,  2,  3,  4,  5,  6,  7,  8,   10,  12,  14,  16,  20,
                              24, 28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224};
const uint8_t kLenBits[28] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                              2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
// Slots for 2-byte matches at distances 1-256, indexed by distance - 1. For example, distance 100
// gives 99, which is slot 5 (base 64) with 6 extra bits holding 35.
const uint8_t kShortBase[8] = {0, 4, 8, 16, 32, 64, 128, 192};
const uint8_t kShortBits[8] = {2, 2, 3, 4, 5, 6, 6, 6};

// Slots 0-3 are distances 1-4 exactly. Slots 4-33 add extra bits in pairs (1,1,2,2,...,15,15),
// slots 34-47 take 16 bits and slots 48-59 take 18. Bases are cumulative, so slot 10 starts at 32
// with 4 bits, and distance 40 (x = 39) is slot 10 with extra 7.
struct CodeTables {
    uint32_t distBase[kDistSymbols];
    uint8_t distBits[kDistSymbols];
    uint8_t lenSlot[256];    // length value (0..255) -> symbol of the length rows
    uint8_t shortSlot[256];  // distance - 1 (0..255) -> short-distance index
    CodeTables() {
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
    // upper_bound finds the first base above x, so the slot just before it is the last one whose
    // base is not above x.
    int distSlot(uint32_t x) const {  // x = distance - 1
        return static_cast<int>(std::upper_bound(distBase, distBase + kDistSymbols, x) - distBase) - 1;
    }
};

// Built once on first use as a function-local static and shared by every encoder.
const CodeTables& codeTables() {
    static const CodeTables t;
    return t;
}

// Long matches at distance 8192 or more must be one byte longer, and at 262144 or more two bytes
// longer. The coded value is len - bonus - 3, so a 4-byte match at distance 10000 codes value 0.
inline uint32_t lengthBonus(uint32_t d) { return (d >= 0x2000 ? 1u : 0u) + (d >= 0x40000 ? 1u : 0u); }

struct Token {
    uint16_t sym;  // main-table symbol (256 is never stored)
    uint16_t len;  // match length as copied (long matches: including the bonus)
    uint32_t dist; // match distance; filter records: index of the record
};

// nice is the match length that ends a search early. lazy is how many following positions greedy
// parsing tries before taking a match. insertAll says whether positions inside long matches enter
// the tables.
struct LevelParams {
    int chain;  // hash-chain steps, or with tree the depth of the binary-tree search
    bool tree;  // binary trees instead of hash chains
    bool optimal;  // cost-based optimal parsing (needs tree)
    uint32_t nice;
    int lazy;
    bool insertAll;
    uint32_t chunkTokens;  // granularity of the block split decision
    int states;            // optimal parsing: decoder states kept per position
};

// Levels 1-3 use hash chains of 4, 12 and 48 steps. Levels 4-5 use binary trees searched 24 and
// 128 deep, with optimal parsing keeping 2 and 3 states per position. Lower levels judge block
// splits over larger token chunks.
const LevelParams kLevels[5] = {
    {4, false, false, 24, 0, false, 16384, 1},
    {12, false, false, 48, 1, true, 8192, 1},
    {48, false, false, 128, 1, true, 8192, 1},
    {24, true, true, 48, 2, true, 4096, 2},
    {128, true, true, 192, 2, true, 4096, 3},
};

// The hash tables hold 2^20 heads for 4-byte hashes and 2^16 for 3-byte hashes.
constexpr int kHash4Bits = 20;
constexpr int kHash3Bits = 16;
constexpr int kScale = 16;  // costs in 1/16 bit

// score is the estimated saving over coding the same bytes as literals. The default 0 means no
// match, because consider only takes a strictly higher score.
struct Candidate {
    uint32_t len = 0;
    uint32_t dist = 0;
    int32_t score = 0;
};

// Symbol counts of a range of tokens, one array per table. They price block splits and give the
// counts the code lengths are built from.
struct BlockStats {
    uint32_t main[kMainSymbols];
    uint32_t dist[kDistSymbols];
    uint32_t low[kLowSymbols];
    uint32_t rep[kRepSymbols];
    void clear() {
        memset(main, 0, sizeof(main));
        memset(dist, 0, sizeof(dist));
        memset(low, 0, sizeof(low));
        memset(rep, 0, sizeof(rep));
    }
    void add(const BlockStats& o) {
        for (int i = 0; i < kMainSymbols; i++) main[i] += o.main[i];
        for (int i = 0; i < kDistSymbols; i++) dist[i] += o.dist[i];
        for (int i = 0; i < kLowSymbols; i++) low[i] += o.low[i];
        for (int i = 0; i < kRepSymbols; i++) rep[i] += o.rep[i];
    }
};

// Order-0 estimate of the bits needed for the counted symbols, plus 4 bits per used symbol for its
// code length; empty counts cost 0. For example, counts {3,1} give 3 × 0.415 + 2 ≈ 3.25 bits, plus
// 8.
double entropyCost(const uint32_t* f, int n) {
    uint64_t total = 0;
    int used = 0;
    for (int i = 0; i < n; i++) {
        total += f[i];
        used += f[i] != 0;
    }
    if (total == 0) return 0;
    double bits = 0;
    for (int i = 0; i < n; i++)
        if (f[i]) bits -= f[i] * log2(double(f[i]) / double(total));
    return bits + used * 4.0;  // rough price of transmitting the lengths
}

// A flat 120 bits per block stands for the header, so a split has to save more than that.
double statsCost(const BlockStats& s) {
    return entropyCost(s.main, kMainSymbols) + entropyCost(s.dist, kDistSymbols) +
           entropyCost(s.low, kLowSymbols) + entropyCost(s.rep, kRepSymbols) + 120.0;
}

// One item of a run-coded code-length sequence: a symbol of the code-length alphabet and the value
// of its extra bits.
struct RunItem {
    uint8_t sym;
    uint8_t extra;
};

}  // namespace

struct LzEncoder::Impl {
    LzOptions opt;
    LevelParams lp;

    bool started = false;  // a file of the current group went through compressFile

    // History window plus the current file; buf[0] is at absolute position bufBase.
    std::vector<uint8_t> buf;
    uint64_t bufBase = 0;
    uint64_t insertedUpTo = 0;  // absolute: next position to enter the hash tables
    // head4, head3 and head2 hold the latest position, truncated to 32 bits, of each 4-byte hash,
    // 3-byte hash and exact byte pair. chain links each position to the previous one with the same
    // 4-byte hash, indexed modulo the window.
    std::vector<uint32_t> head4, head3, head2, chain;
    std::vector<uint32_t> son;  // binary trees: two children per window position
    // Matches found by the last tree search (increasing lengths).
    uint32_t treeLen[300], treeDist[300];
    int treeCount = 0;

    // Decoder mirror, parse side.
    uint32_t rep[4] = {};
    uint32_t lastLen = 0;
    // Decoder mirror, emission side.
    uint32_t prevLow = 0;
    uint8_t prevLengths[kTableLengths] = {};
    // Set once emit has finished a file, so the next file of the group may keep tMain, tDist, tLow
    // and tRep.
    bool tablesInForce = false;
    huffman::Table tMain, tDist, tLow, tRep;
    // Filters.
    uint32_t filterCount = 0;
    // Filter number per FilterSpec kind, or -1 until that kind's first record in the group.
    // lastFilter and oldFilterLengths let a record leave out a number or length that has not
    // changed.
    int kindNumber[3] = {-1, -1, -1};
    uint32_t lastFilter = 0;
    std::vector<uint32_t> oldFilterLengths;
    // records holds the encoded bytes of each filter record of the current file, and tokens with
    // symbol 257 refer to them by index. applied lists the specs that were applied to the file's
    // bytes.
    std::vector<std::vector<uint8_t>> records;
    std::vector<FilterSpec> applied;

    std::vector<Token> tokens;
    // litCost is the flat literal price used by the greedy scores. litPrice is the per-byte price
    // the optimal parser uses until its adaptive prices take over. Both are set by
    // estimateLiteralCost.
    int32_t litCost = 9 * kScale;
    int32_t litPrice[256];

    // Optimal parsing: one node per position of the chunk, each with up to kMaxStates
    // paths that leave the decoder in different states.
    static constexpr int kMaxStates = 4;
    // The part of the decoder state that changes how a match is coded.
    struct State {
        uint32_t rep[4];
        uint32_t lastLen;
    };
    // cost is the total price from the start of the chunk; len and dist describe the step into
    // this node, and st is the state after that step.
    struct OptPath {
        int32_t cost;
        uint32_t prev;  // node the last step starts from
        uint8_t prevPath;  // and its path there
        uint32_t len;  // 0 = literal
        uint32_t dist;
        State st;
    };
    struct OptNode {
        int count;
        OptPath path[kMaxStates];
    };
    std::vector<OptNode> nodes;
    // Adaptive prices for the optimal parser: counts of the symbols it chose (halved at
    // each refresh) turned into code-length estimates.
    uint32_t aMain[kMainSymbols], aDist[kDistSymbols], aRep[kRepSymbols];
    int32_t pMain[kMainSymbols], pDist[kDistSymbols], pRep[kRepSymbols];
    bool adaptive = false;

    // A symbol's price is log2((total + n/4) / (count + 1/4)) bits, clamped to 1-16. For example,
    // count 10 of 1000 in the 299-symbol main table gives log2(1074.75 / 10.25) ≈ 6.71 bits,
    // stored as 107. With decay the counts are halved, rounding up, so older choices weigh less.
    static void refreshTable(uint32_t* cnt, int n, int32_t* price, bool decay) {
        uint64_t total = 0;
        for (int i = 0; i < n; i++) total += cnt[i];
        for (int i = 0; i < n; i++) {
            const double bits = log2((double(total) + n * 0.25) / (double(cnt[i]) + 0.25));
            price[i] = static_cast<int32_t>(std::min(16.0, std::max(1.0, bits)) * kScale);
            if (decay) cnt[i] = (cnt[i] + 1) >> 1;
        }
    }
    // Called once per chunk. Prices change only when the main counts total at least 1024, and
    // adaptive then stays on until parseOptimal starts the next file.
    void refreshPrices() {
        uint64_t total = 0;
        for (int i = 0; i < kMainSymbols; i++) total += aMain[i];
        if (total < 1024) return;
        const bool decay = true;
        refreshTable(aMain, kMainSymbols, pMain, decay);
        refreshTable(aDist, kDistSymbols, pDist, decay);
        refreshTable(aRep, kRepSymbols, pRep, decay);
        adaptive = true;
    }
    // Counts the token just pushed: every token in the main counts, old-distance matches also by
    // length slot, and long matches also by distance slot. Repeats and short matches add only to
    // the main counts.
    void countLast() {
        const Token& t = tokens.back();
        aMain[t.sym]++;
        if (t.sym >= 259 && t.sym <= 262) aRep[codeTables().lenSlot[t.len - 2]]++;
        else if (t.sym >= 271) aDist[codeTables().distSlot(t.dist - 1)]++;
    }
    int32_t literalCost(uint8_t c) const { return adaptive ? pMain[c] : litPrice[c]; }
    // Price of a long match split into its length part (coded length v) and distance part.
    int32_t longLenCost(uint32_t v) const {
        const int ls = codeTables().lenSlot[v];
        return (adaptive ? pMain[271 + ls] : 6 * kScale) + kLenBits[ls] * kScale;
    }
    // Until adaptive prices exist, the distance symbol is priced at 5 bits. Slots above 9 send w -
    // 4 raw bits plus a low symbol estimated at 3.5 bits. For example, distance 40 (slot 10, w =
    // 4) costs 5 + 0 + 3.5 bits, which is 136.
    int32_t longDistCost(uint32_t d) const {
        const CodeTables& ct = codeTables();
        const int s = ct.distSlot(d - 1);
        const int w = ct.distBits[s];
        return (adaptive ? pDist[s] : 5 * kScale) + (s > 9 ? (w - 4) * kScale + 3 * kScale + kScale / 2 : w * kScale);
    }

    // Clamps the level to 1-5 and allocates the tables: son, with two entries per window position,
    // only for tree levels, and chain otherwise.
    explicit Impl(const LzOptions& o) : opt(o) {
        opt.level = std::min(5, std::max(1, opt.level));
        lp = kLevels[opt.level - 1];
        head4.assign(size_t(1) << kHash4Bits, 0);
        head3.assign(size_t(1) << kHash3Bits, 0);
        head2.assign(size_t(1) << 16, 0);
        if (lp.tree) son.assign(size_t(2) * kWindowSize, 0);
        else chain.assign(kWindowSize, 0);
        bufBase = uint64_t(2) * kWindowSize;  // stale table entries lie beyond reach
        insertedUpTo = bufBase;
    }

    // Starts a group that shares nothing with earlier files. The window is emptied and bufBase
    // moves two windows past its end, as at construction. The decoder mirror, filter numbering and
    // code lengths are reset to what a fresh decoder holds.
    void startGroup() {
        bufBase += buf.size() + 2 * uint64_t(kWindowSize);
        buf.clear();
        insertedUpTo = bufBase;
        rep[0] = rep[1] = rep[2] = rep[3] = 0;
        lastLen = 0;
        prevLow = 0;
        memset(prevLengths, 0, sizeof(prevLengths));
        tablesInForce = false;
        filterCount = 0;
        kindNumber[0] = kindNumber[1] = kindNumber[2] = -1;
        lastFilter = 0;
        oldFilterLengths.clear();
        started = false;
    }

    // ---------------------------------------------------------------- match finding

    static uint32_t read32(const uint8_t* p) {
        uint32_t v;
        memcpy(&v, p, 4);
        return v;
    }
    // hash4 keeps the top 20 bits of a multiplicative hash of 4 bytes, and hash3 the top 16 bits
    // of one of 3 bytes. hash2 is the byte pair itself.
    static uint32_t hash4(const uint8_t* p) { return (read32(p) * 2654435761u) >> (32 - kHash4Bits); }
    static uint32_t hash3(const uint8_t* p) {
        return ((uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]) * 506832829u) >> (32 - kHash3Bits);
    }
    static uint32_t hash2(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }

    // Enters each position before upTo into the match-finder tables, in order, but only positions
    // with 4 bytes available. The last 3 bytes of the buffer wait until more data is appended. In
    // tree mode, insertion is a tree search without reporting.
    void ensureInserted(uint64_t upTo) {
        const uint64_t limit = bufBase + buf.size();
        const uint8_t* b = buf.data();
        while (insertedUpTo < upTo && insertedUpTo + 4 <= limit) {
            const size_t i = static_cast<size_t>(insertedUpTo - bufBase);
            const uint32_t pos = static_cast<uint32_t>(insertedUpTo);
            if (lp.tree) {
                treeInsert(i, false);
            } else {
                const uint32_t h = hash4(b + i);
                chain[pos & kWindowMask] = head4[h];
                head4[h] = pos;
            }
            head3[hash3(b + i)] = pos;
            head2[hash2(b + i)] = pos;
            insertedUpTo++;
        }
    }

    // Binary-tree insertion of buffer index p (LZMA's bt4 scheme): the tree of the
    // 4-byte hash is re-rooted at p; with report, the matches met on the way are stored
    // in treeLen/treeDist. The tree works with distances up to kWindowSize - 1.
    void treeInsert(size_t p, bool report) {
        treeCount = 0;
        const uint8_t* b = buf.data();
        const uint32_t pos32 = static_cast<uint32_t>(bufBase + p);
        const uint32_t h = hash4(b + p);
        // cur walks the old tree from its root, and the new position becomes the root at once.
        uint32_t cur = head4[h];
        head4[h] = pos32;
        // ptr1 is the open slot for the next candidate found smaller than the bytes at p, and ptr0
        // the one for the next candidate found larger. son[2*i] is a node's smaller child and
        // son[2*i+1] its larger one.
        uint32_t* ptr0 = &son[2 * (pos32 & kWindowMask) + 1];
        uint32_t* ptr1 = &son[2 * (pos32 & kWindowMask)];
        // A match of maxLen bytes ends the walk. Callers from ensureInserted leave at least 4
        // bytes past p.
        const uint32_t maxLen = static_cast<uint32_t>(std::min<size_t>(std::max<uint32_t>(lp.nice, 4), buf.size() - p));
        // Distances stop at window - 1 because son is indexed modulo the window, and at p so that
        // q stays inside buf.
        const size_t maxBack = std::min<size_t>(p, kWindowSize - 1);
        uint32_t len0 = 0, len1 = 0, bestLen = 0;
        for (int depth = lp.chain;; depth--) {
            const uint32_t d = pos32 - cur;
            // At the depth limit, or at an entry outside reach, both open slots are closed with 0.
            if (depth <= 0 || d == 0 || d > maxBack) {
                *ptr0 = *ptr1 = 0;
                return;
            }
            uint32_t* pair = &son[2 * (cur & kWindowMask)];
            const size_t q = p - d;
            // Every candidate below the current node shares at least min(len0, len1) bytes with p,
            // the shorter match on the two bounding sides, so comparison starts there.
            uint32_t len = std::min(len0, len1);
            if (b[q + len] == b[p + len]) {
                len = len + matchLen(p + len, q + len, maxLen - len);
                if (report && len > bestLen) {
                    bestLen = len;
                    treeLen[treeCount] = len;
                    treeDist[treeCount] = d;
                    treeCount++;
                }
                // A full-length match cannot be ordered against p, so the candidate leaves the
                // tree and its two children become p's.
                if (len >= maxLen) {
                    *ptr1 = pair[0];
                    *ptr0 = pair[1];
                    return;
                }
            }
            // The first differing byte decides the side. A smaller candidate hangs on p's smaller
            // side and the walk continues into its larger subtree, and a larger candidate the
            // other way round.
            if (b[q + len] < b[p + len]) {
                *ptr1 = cur;
                ptr1 = &pair[1];
                cur = *ptr1;
                len1 = len;
            } else {
                *ptr0 = cur;
                ptr0 = &pair[0];
                cur = *ptr0;
                len0 = len;
            }
        }
    }

    // Needs p + maxLen within buf. When loads are little-endian, the trailing zero count of the
    // XOR divided by 8 is the index of the first differing byte.
    uint32_t matchLen(size_t p, size_t q, uint32_t maxLen) const {
        const uint8_t* a = buf.data() + p;
        const uint8_t* b = buf.data() + q;
        uint32_t n = 0;
        while (n + 8 <= maxLen) {
            uint64_t x, y;
            memcpy(&x, a + n, 8);
            memcpy(&y, b + n, 8);
            if (x != y) return n + static_cast<uint32_t>(__builtin_ctzll(x ^ y) >> 3);
            n += 8;
        }
        while (n < maxLen && a[n] == b[n]) n++;
        return n;
    }

    static int32_t lenExtraBits(uint32_t v) { return kLenBits[codeTables().lenSlot[v]]; }

    // Fixed estimate for the greedy parser: 5 bits for the distance symbol plus raw extra bits,
    // with 3 bits standing for the low 4 bits in slots above 9. For example, distance 40 costs (5
    // + 0 + 3) × 16 = 128.
    int32_t distCost(uint32_t d) const {
        const int s = codeTables().distSlot(d - 1);
        const int w = codeTables().distBits[s];
        return (5 + (s > 9 ? (w - 4) + 3 : w)) * kScale;
    }
    // Saving of a long match over literals. With litCost 128, a 5-byte match at distance 40 codes
    // value 2 (slot 2, no extra bits) and scores 640 - 96 - 128 = 416.
    int32_t longScore(uint32_t len, uint32_t d) const {
        const uint32_t v = len - lengthBonus(d) - 3;
        return int32_t(len) * litCost - (6 + lenExtraBits(v)) * kScale - distCost(d);
    }
    // With litCost 128, a pair at distance 100 (slot 5, 6 extra bits) scores 256 - 192 = 64.
    int32_t shortScore(uint32_t d) const {
        return 2 * litCost - (6 + kShortBits[codeTables().shortSlot[d - 1]]) * kScale;
    }
    // Old distance 0 is one bit cheaper than the others. The length goes through the rep table,
    // estimated at 3 bits plus its extra bits.
    int32_t repScore(int i, uint32_t len) const {
        return int32_t(len) * litCost - (5 + (i ? 1 : 0) + 3 + lenExtraBits(len - 2)) * kScale;
    }

    // Encoding of a match under state st, as pushMatch chooses it: 0 = not codable,
    // 1 = repeat of the last match, 2-5 = old distance 0-3, 6 = short, 7 = long.
    static int kindOf(const State& st, uint32_t len, uint32_t d) {
        if (st.lastLen != 0 && len == st.lastLen && d == st.rep[0]) return 1;
        if (len <= kMaxRepLength)
            for (int i = 0; i < 4; i++)
                if (st.rep[i] == d) return 2 + i;
        // For example, a 2-byte match at distance 300 that is not an old distance is not codable.
        // A 259-byte match at distance 10000 is a long match (bonus 1, upper limit 259).
        if (len == 2) return d <= 256 ? 6 : 0;
        const uint32_t b = lengthBonus(d);
        return (len >= 3 + b && len <= std::min(258 + b, kMaxMatch)) ? 7 : 0;
    }
    // Mirrors pushMatch: a repeat leaves the state alone, an old distance moves to the front, and
    // short and long matches push the new distance in and drop rep[3].
    static void applyKind(State& st, int kind, uint32_t len, uint32_t d) {
        if (kind == 1) return;
        if (kind >= 2 && kind <= 5) {
            for (int j = kind - 2; j > 0; j--) st.rep[j] = st.rep[j - 1];
        } else {
            st.rep[3] = st.rep[2];
            st.rep[2] = st.rep[1];
            st.rep[1] = st.rep[0];
        }
        st.rep[0] = d;
        st.lastLen = len;
    }
    // Uses adaptive prices once refreshPrices has produced them. Before that it uses the greedy
    // estimates, written as len × litCost minus the score so they agree with find; a repeat then
    // costs 4 bits (64).
    int32_t matchCost(int kind, uint32_t len, uint32_t d) const {
        if (adaptive) {
            const CodeTables& ct = codeTables();
            switch (kind) {
                case 1: return pMain[258];
                case 2: case 3: case 4: case 5: {
                    const int ls = ct.lenSlot[len - 2];
                    return pMain[259 + kind - 2] + pRep[ls] + kLenBits[ls] * kScale;
                }
                case 6: {
                    const int k = ct.shortSlot[d - 1];
                    return pMain[263 + k] + kShortBits[k] * kScale;
                }
                default: {
                    const int ls = ct.lenSlot[len - lengthBonus(d) - 3];
                    const int s = ct.distSlot(d - 1);
                    const int w = ct.distBits[s];
                    return pMain[271 + ls] + kLenBits[ls] * kScale + pDist[s] +
                           (s > 9 ? (w - 4) * kScale + 3 * kScale + kScale / 2 : w * kScale);
                }
            }
        }
        switch (kind) {
            case 1: return 4 * kScale;
            case 2: case 3: case 4: case 5: return int32_t(len) * litCost - repScore(kind - 2, len);
            case 6: return 2 * litCost - shortScore(d);
            default: return int32_t(len) * litCost - longScore(len, d);
        }
    }

    // Best match at buffer index p with at most limit bytes, under the current
    // old-distance state. len 0 = none worth taking.
    Candidate find(size_t p, uint32_t limit) {
        Candidate best;
        // No match is shorter than 2 bytes.
        if (limit < 2) return best;
        const size_t maxBack = std::min<size_t>(p, kMaxDist);
        const uint8_t* b = buf.data();
        const size_t end = buf.size();
        auto consider = [&](uint32_t len, uint32_t d, int32_t score) {
            if (score > best.score) {
                best.len = len;
                best.dist = d;
                best.score = score;
            }
        };
        // Old distances and the repeat of the last match.
        for (int i = 0; i < 4; i++) {
            // Each distinct old distance is measured once. The repeat code is offered when at
            // least lastLen bytes match at rep[0], and old-distance matches are capped at
            // kMaxRepLength.
            const uint32_t d = rep[i];
            if (d == 0 || d > maxBack) continue;
            bool dup = false;
            for (int j = 0; j < i; j++) dup |= rep[j] == d;
            if (dup) continue;
            const uint32_t len = matchLen(p, p - d, std::min<uint32_t>(limit, kMaxMatch));
            if (i == 0 && lastLen != 0 && len >= lastLen)
                consider(lastLen, d, int32_t(lastLen) * litCost - 4 * kScale);
            const uint32_t rl = std::min(len, kMaxRepLength);
            if (rl >= 2) consider(rl, d, repScore(i, rl));
        }
        // longest only grows, so the chain walk considers only candidates that could beat it.
        uint32_t longest = 1;
        const uint32_t pos32 = static_cast<uint32_t>(bufBase + p);
        // Length 2 at a short distance.
        if (p + 2 <= end) {
            const uint32_t d = pos32 - head2[hash2(b + p)];
            if (d >= 1 && d <= 256 && d <= maxBack && b[p - d] == b[p] && b[p + 1 - d] == b[p + 1]) {
                consider(2, d, shortScore(d));
                longest = 2;
            }
        }
        // The 3- and 4-byte searches need 4 readable bytes at p.
        if (limit < 3 || p + 4 > end) return best;
        // Length 3 below distance 8192.
        {
            const uint32_t d = pos32 - head3[hash3(b + p)];
            // Below distance 8192 a 3-byte match is codable as a long match. Beyond that, the
            // bonus raises the minimum to 4, which the 4-byte search covers.
            if (d >= 1 && d < 0x2000 && d <= maxBack) {
                const uint32_t len = matchLen(p, p - d, std::min<uint32_t>(limit, 258));
                if (len >= 3) {
                    consider(len, d, longScore(len, d));
                    longest = std::max(longest, len);
                }
            }
        }
        // No longer match could fit within the limit.
        if (longest >= limit) return best;
        if (lp.tree) {
            // The tree search inserts p (positions before p are in already).
            if (insertedUpTo != bufBase + p) return best;
            treeInsert(p, true);
            head3[hash3(b + p)] = pos32;
            head2[hash2(b + p)] = pos32;
            insertedUpTo++;
            // Reported lengths are clipped to the limit, the long-match maximum for the distance
            // and kMaxMatch. A clipped length under 3 + bonus is not codable.
            for (int k = 0; k < treeCount; k++) {
                const uint32_t d = treeDist[k];
                const uint32_t len = std::min({treeLen[k], limit, 258 + lengthBonus(d), kMaxMatch});
                if (len >= 3 + lengthBonus(d)) consider(len, d, longScore(len, d));
            }
            return best;
        }
        // Hash chain of 4-byte sequences.
        uint32_t cand = head4[hash4(b + p)];
        // Chain distances must strictly grow; a distance that does not grow ends the walk, as does
        // one beyond reach.
        uint32_t prevD = 0;
        for (int n = 0; n < lp.chain; n++) {
            const uint32_t d = pos32 - cand;
            if (d <= prevD || d > maxBack) break;
            prevD = d;
            const size_t q = p - d;
            const uint32_t maxLen = std::min<uint32_t>({limit, 258 + lengthBonus(d), kMaxMatch});
            // Quick rejection: a candidate can beat longest only if its byte at offset longest
            // matches, and its first byte must match too.
            if (longest < maxLen && b[q + longest] == b[p + longest] && b[q] == b[p]) {
                const uint32_t len = matchLen(p, q, maxLen);
                if (len > longest) {
                    longest = len;
                    if (len >= 3 + lengthBonus(d)) consider(len, d, longScore(len, d));
                    // Stops at a nice match or at one that fills the limit.
                    if (len >= lp.nice || len >= limit) break;
                }
            }
            cand = chain[cand & kWindowMask];
        }
        return best;
    }

    // ---------------------------------------------------------------- tokens

    void pushLiteral(uint8_t c) { tokens.push_back(Token{c, 0, 0}); }

    // Picks the code the decoder will read, in kindOf's order, and updates rep and lastLen the way
    // the decoder does. The match must be codable: a new 2-byte match needs distance 1-256, and a
    // new long match needs at least 3 + bonus bytes.
    void pushMatch(uint32_t len, uint32_t d) {
        if (lastLen != 0 && len == lastLen && d == rep[0]) {
            tokens.push_back(Token{258, static_cast<uint16_t>(len), d});
            return;
        }
        if (len <= kMaxRepLength) {
            for (int i = 0; i < 4; i++) {
                if (rep[i] != d) continue;
                for (int j = i; j > 0; j--) rep[j] = rep[j - 1];
                rep[0] = d;
                lastLen = len;
                tokens.push_back(Token{static_cast<uint16_t>(259 + i), static_cast<uint16_t>(len), d});
                return;
            }
        }
        if (len == 2) {
            tokens.push_back(Token{static_cast<uint16_t>(263 + codeTables().shortSlot[d - 1]), 2, d});
        } else {
            const uint32_t v = len - lengthBonus(d) - 3;
            tokens.push_back(Token{static_cast<uint16_t>(271 + codeTables().lenSlot[v]),
                                   static_cast<uint16_t>(len), d});
        }
        rep[3] = rep[2];
        rep[2] = rep[1];
        rep[1] = rep[0];
        rep[0] = d;
        lastLen = len;
    }

    // Encodes a filter record and queues it as a 257 token. The first byte holds flags (0x80
    // number follows, 0x20 length follows, 0x10 channel data follows) and, in its low 3 bits, the
    // body size. Sizes 1-6 are stored as size - 1, sizes 7-262 as 6 plus a byte holding size - 7,
    // and larger sizes as 7 plus two big-endian bytes. For example, a 10-byte body gives 6 and
    // then 3.
    void pushFilterRecord(const FilterSpec& s) {
        const int kind = static_cast<int>(s.kind);
        // A kind's first record in the group takes the next filter number and sends its length and
        // standard bytecode. Later records send the number only when another filter was used last,
        // and the length only when it changed.
        const bool isNew = kindNumber[kind] < 0;
        if (isNew) {
            kindNumber[kind] = static_cast<int>(filterCount++);
            oldFilterLengths.push_back(0);
        }
        const uint32_t num = static_cast<uint32_t>(kindNumber[kind]);
        uint8_t first = 0;
        BitWriter rb;
        if (isNew || num != lastFilter) {
            first |= 0x80;
            // Filter numbers are stored plus one.
            filters::putVarNumber(rb, num + 1);
        }
        filters::putVarNumber(rb, 0);  // the block starts at the current window position
        if (isNew || oldFilterLengths[num] != s.length) {
            first |= 0x20;
            filters::putVarNumber(rb, s.length);
        }
        if (s.kind == filters::Kind::Delta) {
            first |= 0x10;
            rb.putBits(1, 7);  // R[0] only
            filters::putVarNumber(rb, s.channels);
        }
        if (isNew) {
            const std::vector<uint8_t>& code = filters::standardBytecode(s.kind);
            filters::putVarNumber(rb, static_cast<uint32_t>(code.size()));
            for (uint8_t c : code) rb.putBits(c, 8);
        }
        lastFilter = num;
        oldFilterLengths[num] = s.length;
        std::vector<uint8_t> body = rb.finish();
        std::vector<uint8_t> rec;
        const size_t size = body.size();
        if (size <= 6) {
            rec.push_back(static_cast<uint8_t>(first | (size - 1)));
        } else if (size <= 262) {
            rec.push_back(static_cast<uint8_t>(first | 6));
            rec.push_back(static_cast<uint8_t>(size - 7));
        } else {
            rec.push_back(static_cast<uint8_t>(first | 7));
            rec.push_back(static_cast<uint8_t>(size >> 8));
            rec.push_back(static_cast<uint8_t>(size));
        }
        rec.insert(rec.end(), body.begin(), body.end());
        tokens.push_back(Token{257, 0, static_cast<uint32_t>(records.size())});
        records.push_back(std::move(rec));
    }

    // Samples every step-th byte of [from, to), where step is length / 65536 once the range passes
    // 65536 bytes. litCost is the sample's order-0 entropy per byte plus half a bit, clamped to
    // 4-9 bits. Each litPrice is -log2((count + 0.5) / (n + 128)) + 0.5, clamped to 1-12 bits.
    // With 65536 samples, a byte seen 256 times costs 8.5 bits (136) and an unseen byte 12 bits.
    // An empty range gives 8.5 bits everywhere.
    void estimateLiteralCost(size_t from, size_t to) {
        uint32_t counts[256] = {};
        size_t n = 0;
        const size_t step = to - from > 65536 ? (to - from) / 65536 : 1;
        for (size_t i = from; i < to; i += step, n++) counts[buf[i]]++;
        double bits = 8;
        if (n > 0) {
            bits = 0;
            for (int i = 0; i < 256; i++)
                if (counts[i]) bits -= counts[i] * log2(double(counts[i]) / double(n));
            bits /= double(n);
        }
        bits = std::min(9.0, std::max(4.0, bits + 0.5));
        litCost = static_cast<int32_t>(bits * kScale);
        for (int i = 0; i < 256; i++) {
            const double b = -log2((counts[i] + 0.5) / (double(n) + 128.0)) + 0.5;
            litPrice[i] = static_cast<int32_t>(std::min(12.0, std::max(1.0, b)) * kScale);
        }
    }

    // Optimal parsing of chunks of up to kChunk bytes: shortest paths over positions with
    // the prices above, the decoder state (old distances, last length) carried along
    // every path. The state changes the price of what follows: the repeat code copies the
    // last match again for a bit or two. So a path that is dearer at some position can
    // win a few matches later (a 5-byte copy where a cheaper path copied 2 bytes, which
    // each repeat then copies again), and keeping only the cheapest path per position
    // would lose it for good. Every position keeps the cheapest path for each of up to
    // lp.states different pairs (last distance, last length).
    void parseOptimal(size_t from, const std::vector<FilterSpec>& specs) {
        // Nodes cover chunk positions 0 to kChunk.
        constexpr uint32_t kChunk = 4096;
        nodes.resize(kChunk + 1);
        const int maxStates = std::min(kMaxStates, std::max(1, lp.states));
        const size_t end = buf.size();
        const uint8_t* b = buf.data();
        size_t nextSpec = 0;
        size_t p = from;
        std::vector<std::pair<uint32_t, int>> path;
        // Adaptive counts start from zero for each file, so the first chunks are priced with
        // litPrice and the fixed estimates.
        memset(aMain, 0, sizeof(aMain));
        memset(aDist, 0, sizeof(aDist));
        memset(aRep, 0, sizeof(aRep));
        adaptive = false;
        while (p < end) {
            refreshPrices();
            while (nextSpec < specs.size() && from + specs[nextSpec].start == p) pushFilterRecord(specs[nextSpec++]);
            // Filter records are pushed where their block starts, and a chunk never runs past the
            // next start, so no match spans a filter boundary.
            const size_t barrier = nextSpec < specs.size() ? from + specs[nextSpec].start : end;
            // Enters positions before p without searching. This covers positions skipped inside a
            // long match that ended the last chunk, and it lets the tree search below run, since
            // it only runs on the next position to insert.
            ensureInserted(bufBase + p);
            const uint32_t n = static_cast<uint32_t>(std::min<size_t>(kChunk, barrier - p));
            for (uint32_t j = 1; j <= n; j++) nodes[j].count = 0;
            // Node 0 holds a single path: cost 0 in the encoder's current state.
            nodes[0].count = 1;
            nodes[0].path[0].cost = 0;
            memcpy(nodes[0].path[0].st.rep, rep, sizeof(rep));
            nodes[0].path[0].st.lastLen = lastLen;
            uint32_t stop = n;
            uint32_t reach = 0;  // longest codable match at the current position
            // A step of len bytes (0: a literal) from path s of node i.
            auto relax = [&](uint32_t i, int s, uint32_t len, uint32_t d, int kind, int32_t cost) {
                reach = std::max(reach, len);
                OptNode& t = nodes[i + std::max(len, 1u)];
                State st = nodes[i].path[s].st;
                if (len) applyKind(st, kind, len, d);
                // Paths at a node are told apart by (rep[0], lastLen). A cheaper path with the
                // same pair replaces the stored one, and a new pair takes a free slot. When all
                // maxStates slots are full, a new pair replaces the dearest path only if it is
                // cheaper.
                int slot = -1, worst = 0;
                for (int k = 0; k < t.count; k++) {
                    if (t.path[k].st.rep[0] == st.rep[0] && t.path[k].st.lastLen == st.lastLen) {
                        slot = k;
                        break;
                    }
                    if (t.path[k].cost > t.path[worst].cost) worst = k;
                }
                if (slot >= 0) {
                    if (cost >= t.path[slot].cost) return;
                } else if (t.count < maxStates) {
                    slot = t.count++;
                } else {
                    if (cost >= t.path[worst].cost) return;
                    slot = worst;
                }
                OptPath& e = t.path[slot];
                e.cost = cost;
                e.prev = i;
                e.prevPath = static_cast<uint8_t>(s);
                e.len = len;
                e.dist = d;
                e.st = st;
            };
            // Lengths lo..hi at a distance found by the match finder, from path s, whose
            // old distances do not include d (those are priced by the old-distance loop).
            auto relaxNew = [&](uint32_t i, int s, uint32_t lo, uint32_t hi, uint32_t d) {
                if (lo > hi) return;
                const State& st = nodes[i].path[s].st;
                for (int k = 0; k < 4; k++)
                    if (st.rep[k] == d) return;
                const int32_t base = nodes[i].path[s].cost + longDistCost(d);
                const uint32_t bonus = lengthBonus(d);
                // Each length from lo to hi is priced as a long match, and the coded value
                // subtracts the bonus; for example, length 5 at distance 10000 prices value 1.
                for (uint32_t l = lo; l <= hi; l++)
                    relax(i, s, l, d, 7, base + longLenCost(l - bonus - 3));
            };
            for (uint32_t i = 0; i < stop; i++) {
                const size_t pos = p + i;
                const uint32_t limit = n - i;  // also within the barrier
                const size_t maxBack = std::min<size_t>(pos, kMaxDist);
                const uint32_t pos32 = static_cast<uint32_t>(bufBase + pos);
                const int count = nodes[i].count;
                // best is the cheapest path at this node, and only that path looks for new
                // distances.
                int best = 0;
                for (int s = 1; s < count; s++)
                    if (nodes[i].path[s].cost < nodes[i].path[best].cost) best = s;
                reach = 0;
                // Match lengths at the old distances of all paths, each measured once.
                uint32_t seenDist[4 * kMaxStates], seenLen[4 * kMaxStates];
                int seen = 0;
                for (int s = 0; s < count; s++) {
                    const int32_t c = nodes[i].path[s].cost;
                    const State st = nodes[i].path[s].st;
                    relax(i, s, 0, 0, 0, c + literalCost(b[pos]));
                    // The old distances of every path are tried at each length from 2 to the
                    // measured length, priced by the code kindOf picks for that path's state.
                    // Lengths with kind 0 are skipped.
                    for (int k = 0; k < 4 && limit >= 2; k++) {
                        const uint32_t d = st.rep[k];
                        if (d == 0 || d > maxBack) continue;
                        bool dup = false;
                        for (int j = 0; j < k; j++) dup |= st.rep[j] == d;
                        if (dup) continue;
                        uint32_t len = 0;
                        int m = 0;
                        while (m < seen && seenDist[m] != d) m++;
                        if (m < seen) {
                            len = seenLen[m];
                        } else {
                            len = matchLen(pos, pos - d, std::min<uint32_t>(limit, kMaxMatch));
                            seenDist[seen] = d;
                            seenLen[seen++] = len;
                        }
                        for (uint32_t l = 2; l <= len; l++) {
                                                        const int kind = kindOf(st, l, d);
                            if (kind) relax(i, s, l, d, kind, c + matchCost(kind, l, d));
                        }
                    }
                }
                // New distances, from the cheapest path: the short pair, the 3-byte hash
                // and the tree.
                const State& bst = nodes[i].path[best].st;
                if (limit >= 2 && pos + 2 <= end) {
                    const uint32_t d = pos32 - head2[hash2(b + pos)];
                    if (d >= 1 && d <= 256 && d <= maxBack && b[pos - d] == b[pos] && b[pos + 1 - d] == b[pos + 1]) {
                        const int kind = kindOf(bst, 2, d);
                        const int32_t c = nodes[i].path[best].cost;
                        if (kind) relax(i, best, 2, d, kind, c + matchCost(kind, 2, d));
                    }
                }
                // The tree search runs only when pos is the next position to insert. It also
                // inserts pos, so insertion keeps pace with i through the chunk.
                if (pos + 4 <= end && insertedUpTo == bufBase + pos) {
                    if (limit >= 3) {
                        const uint32_t d = pos32 - head3[hash3(b + pos)];
                        if (d >= 1 && d < 0x2000 && d <= maxBack) {
                            // relaxNew prices lengths from 3 to len; if len is shorter than 3, it
                            // adds nothing.
                            const uint32_t len = matchLen(pos, pos - d, std::min<uint32_t>(limit, 258));
                            relaxNew(i, best, 3, len, d);
                        }
                    }
                    treeInsert(pos, true);
                    head3[hash3(b + pos)] = pos32;
                    head2[hash2(b + pos)] = pos32;
                    insertedUpTo++;
                    // lo skips lengths already priced at an earlier reported match, so each length
                    // goes only to the first reported match that reaches it. The lower limit also
                    // rises to 3 + bonus where the distance needs it.
                    uint32_t lo = 3;
                    for (int k = 0; k < treeCount; k++) {
                        const uint32_t d = treeDist[k];
                        const uint32_t len = std::min({treeLen[k], limit, 258 + lengthBonus(d), kMaxMatch});
                        relaxNew(i, best, std::max(lo, 3 + lengthBonus(d)), len, d);
                        lo = std::max(lo, len + 1);
                    }
                }
                // reach is the longest step relaxed from this node. That relax either stored the
                // step or met a path at least as cheap, so node i + reach always has a path to end
                // on.
                if (reach >= lp.nice) {
                    // A long match ends the chunk: no search inside it.
                    stop = i + reach;
                    break;
                }
            }
            // Back from the cheapest path at the end of the chunk, then replay (which
            // re-derives each code from the same states).
            int last = 0;
            // The chunk's result is the cheapest path at stop. Following prev and prevPath back to
            // node 0 gives its steps in reverse order.
            for (int s = 1; s < nodes[stop].count; s++)
                if (nodes[stop].path[s].cost < nodes[stop].path[last].cost) last = s;
            path.clear();
            for (uint32_t j = stop; j > 0;) {
                path.emplace_back(j, last);
                const OptPath& e = nodes[j].path[last];
                j = e.prev;
                last = e.prevPath;
            }
            // A literal's byte is the one at the node it leaves, p + prev. countLast feeds these
            // choices into the prices of the next chunk.
            for (size_t k = path.size(); k-- > 0;) {
                const OptPath& t = nodes[path[k].first].path[path[k].second];
                if (t.len == 0) pushLiteral(b[p + t.prev]);
                else pushMatch(t.len, t.dist);
                countLast();
            }
            // The next chunk starts where this path ended, which may be before the chunk's full
            // length.
            p += stop;
        }
    }

    // Turns buf[from, end) into tokens and filter records: optimal parsing at optimal levels,
    // otherwise greedy matching with up to two positions of lazy lookahead. Every search limit
    // stops at the next filter start and is capped at 0xFFFF.
    void parse(size_t from, const std::vector<FilterSpec>& specs) {
        tokens.clear();
        records.clear();
        estimateLiteralCost(from, buf.size());
        if (lp.optimal) {
            parseOptimal(from, specs);
            return;
        }
        const size_t end = buf.size();
        size_t nextSpec = 0;
        size_t p = from;
        while (p < end) {
            while (nextSpec < specs.size() && from + specs[nextSpec].start == p) pushFilterRecord(specs[nextSpec++]);
            const size_t barrier = nextSpec < specs.size() ? from + specs[nextSpec].start : end;
            ensureInserted(bufBase + p);
            Candidate cur = find(p, static_cast<uint32_t>(std::min<size_t>(barrier - p, 0xFFFF)));
            for (;;) {
                if (cur.len == 0) {
                    pushLiteral(buf[p]);
                    p++;
                    break;
                }
                // If the match at p + 1 scores higher, p becomes a literal and that match is
                // weighed in turn. With lazy 2, a match at p + 2 must beat the current score by
                // more than one bit to be worth two literals. Matches of nice length or more are
                // taken at once.
                if (lp.lazy > 0 && cur.len < lp.nice && p + 1 < barrier) {
                    ensureInserted(bufBase + p + 1);
                    const Candidate nx = find(p + 1, static_cast<uint32_t>(std::min<size_t>(barrier - p - 1, 0xFFFF)));
                    if (nx.score > cur.score) {
                        pushLiteral(buf[p]);
                        p++;
                        cur = nx;
                        continue;
                    }
                    if (lp.lazy > 1 && p + 2 < barrier) {
                        ensureInserted(bufBase + p + 2);
                        const Candidate nx2 =
                            find(p + 2, static_cast<uint32_t>(std::min<size_t>(barrier - p - 2, 0xFFFF)));
                        if (nx2.score > cur.score + kScale) {
                            pushLiteral(buf[p]);
                            pushLiteral(buf[p + 1]);
                            p += 2;
                            cur = nx2;
                            continue;
                        }
                    }
                }
                pushMatch(cur.len, cur.dist);
                // Without insertAll, a match longer than 32 bytes enters only its first 4
                // positions and its last 4; positions p + 4 to p + len - 5 never reach the tables.
                if (!lp.insertAll && cur.len > 32) {
                    ensureInserted(bufBase + p + 4);
                    insertedUpTo = std::max(insertedUpTo, bufBase + p + cur.len - 4);
                }
                p += cur.len;
                break;
            }
        }
    }

    // ---------------------------------------------------------------- emission

    // Low-distance symbols of tokens [a, b) given the starting prevLow (updated).
    void lowSymbols(size_t a, size_t b, uint32_t& low, std::vector<uint8_t>& out) const {
        const CodeTables& ct = codeTables();
        std::vector<uint8_t> lows;
        for (size_t i = a; i < b; i++) {
            const Token& t = tokens[i];
            if (t.sym < 271) continue;
            const uint32_t x = t.dist - 1;
            const int s = ct.distSlot(x);
            // Only long matches in distance slots above 9 send low bits, namely the low 4 bits of
            // the extra value.
            if (s > 9) lows.push_back(static_cast<uint8_t>((x - ct.distBase[s]) & 15));
        }
        out.clear();
        size_t k = 0;
        while (k < lows.size()) {
            // Symbol 16 stands for 16 more copies of the current low value, so 16 equal values
            // must follow. For example, with low at 5, twenty 5s give a 16 and then four single
            // 5s.
            if (lows[k] == low && k + 16 <= lows.size()) {
                size_t m = 1;
                while (m < 16 && lows[k + m] == low) m++;
                if (m == 16) {
                    out.push_back(16);
                    k += 16;
                    continue;
                }
            }
            out.push_back(lows[k]);
            low = lows[k];
            k++;
        }
    }

    // With lowSyms, the low counts come from the run-coded symbols that will be sent; without
    // them, from the raw low values, which splitBlocks uses as an estimate.
    void gatherStats(size_t a, size_t b, const std::vector<uint8_t>* lowSyms, BlockStats& st) const {
        const CodeTables& ct = codeTables();
        st.clear();
        st.main[256] = 1;  // the end-of-block code
        for (size_t i = a; i < b; i++) {
            const Token& t = tokens[i];
            st.main[t.sym]++;
            if (t.sym >= 259 && t.sym <= 262) {
                st.rep[ct.lenSlot[t.len - 2]]++;
            } else if (t.sym >= 271) {
                const int s = ct.distSlot(t.dist - 1);
                st.dist[s]++;
                if (!lowSyms && s > 9) st.low[(t.dist - 1 - ct.distBase[s]) & 15]++;
            }
        }
        if (lowSyms)
            for (uint8_t s : *lowSyms) st.low[s]++;
    }

    // Greedy split of tokens into blocks where new tables pay.
    std::vector<size_t> splitBlocks() const {
        std::vector<size_t> starts{0};
        const size_t n = tokens.size();
        const size_t chunk = lp.chunkTokens;
        // Up to two chunks of tokens stay in one block.
        if (n <= chunk * 2) return starts;
        BlockStats cur, next, merged;
        gatherStats(0, chunk, nullptr, cur);
        double curCost = statsCost(cur);
        for (size_t a = chunk; a < n; a += chunk) {
            const size_t b = std::min(n, a + chunk);
            gatherStats(a, b, nullptr, next);
            merged = cur;
            merged.add(next);
            // add summed both end-of-block counts, but a block has only one end code.
            merged.main[256] = 1;
            const double mergedCost = statsCost(merged);
            const double nextCost = statsCost(next);
            // A new block starts only when coding the chunk with its own tables saves more than
            // 200 bits over extending the current block.
            if (mergedCost > curCost + nextCost + 200.0) {
                starts.push_back(a);
                cur = next;
                curCost = nextCost;
            } else {
                cur = merged;
                curCost = mergedCost;
            }
        }
        return starts;
    }

    // Run-codes the 404 code lengths against base, which is all zero for an absolute header and
    // the previous lengths for a relative one. A single length is sent as its difference from base
    // mod 16. Three or more zeros become 18 (3-10) or 19 (11-138), meaning length 0 whatever the
    // base. Three or more repeats of the preceding length become 16 or 17 in the same ranges. For
    // example, 140 zeros give 19 with extra 127, then two single items.
    static void runCode(const uint8_t* lens, const uint8_t* base, std::vector<RunItem>& out) {
        out.clear();
        int i = 0;
        while (i < kTableLengths) {
            if (lens[i] == 0) {
                int r = 1;
                while (i + r < kTableLengths && lens[i + r] == 0) r++;
                if (r >= 3) {
                    while (r >= 3) {
                        const int k = std::min(r, 138);
                        if (k >= 11) out.push_back(RunItem{19, static_cast<uint8_t>(k - 11)});
                        else out.push_back(RunItem{18, static_cast<uint8_t>(k - 3)});
                        i += k;
                        r -= k;
                    }
                    continue;
                }
            } else if (i > 0 && lens[i] == lens[i - 1]) {
                int r = 1;
                while (i + r < kTableLengths && lens[i + r] == lens[i - 1]) r++;
                if (r >= 3) {
                    while (r >= 3) {
                        const int k = std::min(r, 138);
                        if (k >= 11) out.push_back(RunItem{17, static_cast<uint8_t>(k - 11)});
                        else out.push_back(RunItem{16, static_cast<uint8_t>(k - 3)});
                        i += k;
                        r -= k;
                    }
                    continue;
                }
            }
            out.push_back(RunItem{static_cast<uint8_t>((lens[i] - base[i]) & 15), 0});
            i++;
        }
    }

    // Bits for the 20 length-code lengths as writeHeader sends them: 4 bits each, 8 for a 15
    // (followed by a 0 nibble), and 8 for a run of 3-17 zeros (15, then count - 2).
    static uint64_t lengthCodeBits(const uint8_t* l) {
        uint64_t bits = 0;
        for (int i = 0; i < kLengthCodes;) {
            if (l[i] == 0) {
                int r = 1;
                while (i + r < kLengthCodes && l[i + r] == 0) r++;
                if (r >= 3) {
                    i += std::min(r, 17);
                    bits += 8;
                    continue;
                }
            }
            bits += l[i] == 15 ? 8 : 4;
            i++;
        }
        return bits;
    }

    // Writes a block header for newLens at a byte boundary; updates prevLengths.
    void writeHeader(BitWriter& bw, const uint8_t* newLens) {
        static const uint8_t zeros[kTableLengths] = {};
        std::vector<RunItem> seq[2];
        huffman::Table lt[2];
        uint64_t cost[2];
        // Both header forms are built and priced: the length-code table, the coded run items and
        // their extra bits (7 for 17 and 19, 3 for 16 and 18). The relative form is chosen only
        // when strictly cheaper.
        for (int rel = 0; rel < 2; rel++) {
            runCode(newLens, rel ? prevLengths : zeros, seq[rel]);
            uint32_t freq[kLengthCodes] = {};
            for (const RunItem& it : seq[rel]) freq[it.sym]++;
            lt[rel].build(freq, kLengthCodes);
            cost[rel] = lengthCodeBits(lt[rel].lengths.data()) +
                        huffman::codedBits(freq, lt[rel].lengths.data(), kLengthCodes);
            for (const RunItem& it : seq[rel]) cost[rel] += it.sym < 16 ? 0 : (it.sym & 1) ? 7 : 3;
        }
        const int rel = cost[1] < cost[0] ? 1 : 0;
        bw.putBits(0, 1);  // LZ block
        bw.putBits(rel, 1);
        const uint8_t* l = lt[rel].lengths.data();
        for (int i = 0; i < kLengthCodes;) {
            if (l[i] == 0) {
                int r = 1;
                while (i + r < kLengthCodes && l[i + r] == 0) r++;
                if (r >= 3) {
                    const int k = std::min(r, 17);
                    bw.putBits(15, 4);
                    bw.putBits(k - 2, 4);
                    i += k;
                    continue;
                }
            }
            bw.putBits(l[i], 4);
            if (l[i] == 15) bw.putBits(0, 4);
            i++;
        }
        for (const RunItem& it : seq[rel]) {
            bw.putBits(lt[rel].codes[it.sym], lt[rel].lengths[it.sym]);
            if (it.sym >= 16) bw.putBits(it.extra, (it.sym & 1) ? 7 : 3);
        }
        memcpy(prevLengths, newLens, kTableLengths);
        // The new tables code every symbol that follows, starting with this block.
        tMain.setLengths(newLens, kMainSymbols);
        tDist.setLengths(newLens + kMainSymbols, kDistSymbols);
        tLow.setLengths(newLens + kMainSymbols + kDistSymbols, kLowSymbols);
        tRep.setLengths(newLens + kMainSymbols + kDistSymbols + kLowSymbols, kRepSymbols);
        prevLow = 0;  // the decoder clears the low-distance state on every LZ header
    }

    // Builds code lengths limited to 15 bits for each of the four tables, stored one after another
    // in header order.
    static void makeLengths(const BlockStats& st, uint8_t* lens) {
        huffman::buildLengths(st.main, kMainSymbols, 15, lens);
        huffman::buildLengths(st.dist, kDistSymbols, 15, lens + kMainSymbols);
        huffman::buildLengths(st.low, kLowSymbols, 15, lens + kMainSymbols + kDistSymbols);
        huffman::buildLengths(st.rep, kRepSymbols, 15, lens + kMainSymbols + kDistSymbols + kLowSymbols);
    }

    // True when every symbol with a nonzero count has a code in t; bits collects the coded size
    // without extra bits.
    static bool codable(const huffman::Table& t, const uint32_t* f, int n, uint64_t& bits) {
        for (int i = 0; i < n; i++) {
            if (!f[i]) continue;
            if (t.lengths[i] == 0) return false;
            bits += uint64_t(f[i]) * t.lengths[i];
        }
        return true;
    }

    void putSym(BitWriter& bw, const huffman::Table& t, int s) { bw.putBits(t.codes[s], t.lengths[s]); }

    // Writes tokens [a, b) with the tables in force: each main symbol, then per kind the record
    // bytes, the rep length, the short-distance bits, or the long length, distance symbol and
    // distance extras. lowSyms must come from lowSymbols over the same tokens, starting from the
    // decoder's current low value.
    void emitSymbols(BitWriter& bw, size_t a, size_t b, const std::vector<uint8_t>& lowSyms) {
        const CodeTables& ct = codeTables();
        size_t lowIndex = 0;
        int lowRepeats = 0;
        for (size_t i = a; i < b; i++) {
            const Token& t = tokens[i];
            putSym(bw, tMain, t.sym);
            if (t.sym < 256 || t.sym == 258) continue;
            // Filter records follow their symbol as raw bytes.
            if (t.sym == 257) {
                for (uint8_t c : records[t.dist]) bw.putBits(c, 8);
            } else if (t.sym <= 262) {
                const uint32_t v = t.len - 2u;
                const int s = ct.lenSlot[v];
                putSym(bw, tRep, s);
                bw.putBits(v - kLenBase[s], kLenBits[s]);
            } else if (t.sym <= 270) {
                const int s = t.sym - 263;
                bw.putBits(t.dist - 1 - kShortBase[s], kShortBits[s]);
            } else {
                const int ls = t.sym - 271;
                const uint32_t v = t.len - lengthBonus(t.dist) - 3;
                bw.putBits(v - kLenBase[ls], kLenBits[ls]);
                const uint32_t x = t.dist - 1;
                const int s = ct.distSlot(x);
                putSym(bw, tDist, s);
                const int w = ct.distBits[s];
                const uint32_t extra = x - ct.distBase[s];
                if (s <= 9) {
                    bw.putBits(extra, w);
                } else {
                    if (w > 4) bw.putBits(extra >> 4, w - 4);
                    // After a 16, the next 15 distances in slots above 9 send no low symbol.
                    if (lowRepeats > 0) {
                        lowRepeats--;
                    } else {
                        const uint8_t ls2 = lowSyms[lowIndex++];
                        putSym(bw, tLow, ls2);
                        if (ls2 == 16) lowRepeats = 15;
                    }
                }
            }
        }
    }

    // Codes all tokens of the file as blocks from splitBlocks, each with code lengths built from
    // its own counts. The stream ends with the end-of-block code and two 0 bits.
    std::vector<uint8_t> emit(bool continueTables) {
        BitWriter bw;
        std::vector<size_t> starts = splitBlocks();
        starts.push_back(tokens.size());
        std::vector<uint8_t> lowSyms;
        for (size_t k = 0; k + 1 < starts.size(); k++) {
            const size_t a = starts[k], b = starts[k + 1];
            uint32_t low = 0;
            lowSymbols(a, b, low, lowSyms);
            BlockStats st;
            gatherStats(a, b, &lowSyms, st);
            uint8_t lens[kTableLengths];
            makeLengths(st, lens);
            if (k == 0 && continueTables) {
                // Keep the tables in force when they code this block about as well.
                uint32_t keepLow = prevLow;
                std::vector<uint8_t> keepSyms;
                lowSymbols(a, b, keepLow, keepSyms);
                BlockStats ks;
                gatherStats(a, b, &keepSyms, ks);
                uint64_t keepBits = 0;
                const bool ok = codable(tMain, ks.main, kMainSymbols, keepBits) &&
                                codable(tDist, ks.dist, kDistSymbols, keepBits) &&
                                codable(tLow, ks.low, kLowSymbols, keepBits) &&
                                codable(tRep, ks.rep, kRepSymbols, keepBits);
                if (ok) {
                    BitWriter hb;
                    // writeHeader changes prevLengths, prevLow and the four tables, so they are
                    // saved here and restored after the trial header.
                    const uint32_t backupLow = prevLow;
                    uint8_t backup[kTableLengths];
                    memcpy(backup, prevLengths, kTableLengths);
                    huffman::Table bMain = tMain, bDist = tDist, bLow = tLow, bRep = tRep;
                    writeHeader(hb, lens);
                    // Cost of new tables: the header, the end code under the old tables, 8 bits
                    // for the flag bit plus at most 7 alignment bits, and the symbols under the
                    // new lengths. Extra bits are the same either way and are left out. lens + 359
                    // and lens + 376 are the low and rep tables.
                    const uint64_t newBits = hb.bitCount() + bMain.lengths[256] + 8 +
                                             huffman::codedBits(st.main, lens, kMainSymbols) +
                                             huffman::codedBits(st.dist, lens + kMainSymbols, kDistSymbols) +
                                             huffman::codedBits(st.low, lens + 359, kLowSymbols) +
                                             huffman::codedBits(st.rep, lens + 376, kRepSymbols);
                    memcpy(prevLengths, backup, kTableLengths);
                    prevLow = backupLow;
                    tMain = bMain;
                    tDist = bDist;
                    tLow = bLow;
                    tRep = bRep;
                    if (keepBits <= newBits) {
                        emitSymbols(bw, a, b, keepSyms);
                        prevLow = keepLow;
                        continue;
                    }
                }
            }
            // A block after another ends it with symbol 256 and a 1 bit. Without tables to
            // continue from, the first block starts directly at its header.
            if (k > 0 || continueTables) {
                putSym(bw, tMain, 256);
                bw.putBits(1, 1);  // new tables follow
            }
            bw.alignToByte();
            writeHeader(bw, lens);
            emitSymbols(bw, a, b, lowSyms);
            // Holds the decoder's low value after this block, for the next file's attempt to keep
            // the tables.
            prevLow = low;
        }
        putSym(bw, tMain, 256);
        bw.putBits(0, 2);  // end of file; the tables stay in force
        tablesInForce = true;
        return bw.finish();
    }

    // ---------------------------------------------------------------- files

    void applyFilters(std::vector<uint8_t>& work, std::vector<FilterSpec> specs) {
        applied.clear();
        const size_t size = work.size();
        std::stable_sort(specs.begin(), specs.end(),
                         [](const FilterSpec& x, const FilterSpec& y) { return x.start < y.start; });
        size_t coveredTo = 0;
        size_t i = 0;
        while (i < specs.size()) {
            size_t j = i + 1;
            while (j < specs.size() && specs[j].start == specs[i].start && specs[j].length == specs[i].length) j++;
            const FilterSpec& s = specs[i];
            const bool fits = s.length > 0 && s.start >= coveredTo && s.start + uint64_t(s.length) <= size;
            if (!fits) {
                i = j;
                continue;
            }
            // Inverses in reverse order of the chain; a member that cannot be applied
            // ends the chain before it.
            std::vector<FilterSpec> chainSpecs;
            for (size_t k = i; k < j; k++) {
                const FilterSpec& f = specs[k];
                // Each member's limits are checked in turn, and the first member outside them ends
                // the chain; for example, a Delta with 2000 channels keeps only the members before
                // it.
                const bool ok = f.kind == filters::Kind::Delta
                                    ? (f.length <= filters::kMaxDeltaBlock && f.channels >= 1 && f.channels <= 1024)
                                    : f.length <= filters::kMaxX86Block;
                if (!ok) break;
                chainSpecs.push_back(f);
            }
            std::vector<uint8_t> block(work.begin() + s.start, work.begin() + s.start + s.length);
            size_t keep = chainSpecs.size();
            for (size_t k = chainSpecs.size(); k-- > 0;) {
                const FilterSpec& f = chainSpecs[k];
                if (f.kind == filters::Kind::Delta) {
                    std::vector<uint8_t> out(block.size());
                    filters::encodeDelta(block.data(), f.length, f.channels, out.data());
                    block.swap(out);
                } else if (!filters::encodeX86(block.data(), f.length, f.start, f.kind == filters::Kind::X86E8E9)) {
                    keep = 0;  // not representable: the whole chain is dropped
                    break;
                }
            }
            // Work changes only for a kept chain. A dropped or empty chain leaves the bytes and
            // coveredTo as they were.
            if (keep > 0) {
                memcpy(work.data() + s.start, block.data(), s.length);
                for (size_t k = 0; k < keep; k++) applied.push_back(chainSpecs[k]);
                coveredTo = s.start + size_t(s.length);
            }
            i = j;
        }
    }

    // No filters when they are disabled, or for files under 64 bytes or over 4 GiB - 1. An x86
    // executable gets x86 filters over the whole file in kMaxX86Block pieces, with a final piece
    // of 4 bytes or less left unfiltered. Otherwise each kMaxDeltaBlock piece gets a Delta filter
    // when detectDelta returns a channel count.
    std::vector<FilterSpec> detectFilters(const uint8_t* data, size_t size) const {
        std::vector<FilterSpec> specs;
        if (!opt.filters || size < 64 || size > 0xFFFFFFFFu) return specs;
        if (filters::isX86Executable(data, size)) {
            for (size_t s = 0; s < size; s += filters::kMaxX86Block) {
                FilterSpec f;
                f.kind = filters::Kind::X86E8E9;
                f.start = static_cast<uint32_t>(s);
                f.length = static_cast<uint32_t>(std::min<size_t>(filters::kMaxX86Block, size - s));
                if (f.length > 4) specs.push_back(f);
            }
            return specs;
        }
        for (size_t s = 0; s < size; s += filters::kMaxDeltaBlock) {
            const size_t len = std::min<size_t>(filters::kMaxDeltaBlock, size - s);
            const uint32_t c = filters::detectDelta(data + s, len);
            if (c == 0) continue;
            FilterSpec f;
            f.kind = filters::Kind::Delta;
            f.start = static_cast<uint32_t>(s);
            f.length = static_cast<uint32_t>(len);
            f.channels = c;
            specs.push_back(f);
        }
        return specs;
    }

    // A new group starts unless solid mode already has one going. Tables can continue only within
    // a group that has already emitted them.
    std::vector<uint8_t> compress(const uint8_t* data, size_t size, const std::vector<FilterSpec>* explicitFilters) {
        if (!opt.solid || !started) startGroup();
        const bool continueTables = started && tablesInForce;
        started = true;

        std::vector<uint8_t> work(data, data + size);
        applyFilters(work, explicitFilters ? *explicitFilters : detectFilters(data, size));

        // History is cut to the last kWindowSize bytes before appending. bufBase moves by the
        // dropped amount, so the absolute positions in the tables still point at the same bytes.
        if (buf.size() > kWindowSize) {
            const size_t drop = buf.size() - kWindowSize;
            buf.erase(buf.begin(), buf.begin() + drop);
            bufBase += drop;
        }
        const size_t from = buf.size();
        buf.insert(buf.end(), work.begin(), work.end());
        // Frees the working copy before parsing.
        std::vector<uint8_t>().swap(work);

        // Parsing covers only the new bytes; the history before from is reached only through
        // matches.
        parse(from, applied);
        std::vector<uint8_t> out = emit(continueTables);
        tokens.clear();
        tokens.shrink_to_fit();
        records.clear();
        return out;
    }
};

LzEncoder::LzEncoder(const LzOptions& options) : impl(new Impl(options)) {}
LzEncoder::~LzEncoder() = default;

std::vector<uint8_t> LzEncoder::compressFile(const uint8_t* data, size_t size) {
    return impl->compress(data, size, nullptr);
}

std::vector<uint8_t> LzEncoder::compressFile(const uint8_t* data, size_t size,
                                             const std::vector<FilterSpec>& filterList) {
    return impl->compress(data, size, &filterList);
}

// The next compressFile starts a new group.
void LzEncoder::reset() { impl->started = false; }

// True when the next compressFile would continue the current group.
bool LzEncoder::continuesGroup() const { return impl->opt.solid && impl->started; }

// The specs applied to the file compressed last, in order of start.
const std::vector<FilterSpec>& LzEncoder::lastFilters() const { return impl->applied; }
