#include "pack/lz_parser.h"

#include <math.h>
#include <string.h>

#include <algorithm>

#include "pack/lz_codes.h"

using namespace kivpack::lz;

namespace {

static_assert(kMaxDist < (1u << 23) && kMaxMatch < (1u << 9), "a copy fits LzMatch::copy");

constexpr int kHash4Bits = 20;
constexpr int kHash3Bits = 16;
constexpr int kScale = 16;  // costs in 1/16 bit
// Depth of the binary-tree search when a position only enters the tree (the history
// before a chunk): a quarter of -m5's, for a few hundredths of a percent in size where a
// chunk starts, and the history costs a quarter of the time.
constexpr int kHistoryDepth = 32;

struct Candidate {
    uint32_t len = 0;
    uint32_t dist = 0;
    int32_t score = 0;
};

}  // namespace

struct LzParser::Impl {
    LevelParams lp;

    // The buffer of the current call; data[i] is at absolute position bufBase + i, and
    // nothing before historyBegin or from end on is used.
    const uint8_t* data = nullptr;
    size_t historyBegin = 0;
    size_t parseBegin = 0;  // positions before it are history
    size_t end = 0;
    uint64_t bufBase = 0;
    uint64_t nextBase = 2 * uint64_t(kWindowSize);
    uint64_t insertedUpTo = 0;  // absolute: next position to enter the hash tables
    std::vector<uint32_t> head4, head3, head2, chain;
    std::vector<uint32_t> son;  // binary trees: two children per window position
    // Matches found by the last tree search (increasing lengths).
    uint32_t treeLen[300], treeDist[300];
    int treeCount = 0;

    // Decoder mirror.
    uint32_t rep[4] = {};
    uint32_t lastLen = 0;

    std::vector<LzMatch>* out = nullptr;
    uint32_t pendingLiterals = 0;
    int32_t litCost = 9 * kScale;
    int32_t litPrice[256];

    // Optimal parsing: one node per position of the chunk, each with up to kMaxStates
    // paths that leave the decoder in different states.
    static constexpr int kMaxStates = 4;
    struct State {
        uint32_t rep[4];
        uint32_t lastLen;
    };
    // What the parse compares when it reaches a position: each path's cost and its key,
    // the decoder's last distance and last length (rep0 << 32 | lastLen), which tell the
    // paths apart. One cache line per position.
    struct alignas(64) OptNode {
        int32_t count;
        int32_t cost[kMaxStates];
        uint64_t key[kMaxStates];
    };
    // A path's last step, and the full decoder state after it, worked out once when the
    // parse reaches the position.
    struct OptStep {
        uint32_t prev;  // position the step starts from
        uint32_t dist;
        uint16_t len;      // 0 = literal
        uint8_t prevPath;  // the path there
    };
    std::vector<OptNode> nodes;
    std::vector<OptStep> steps;  // kMaxStates per position
    std::vector<State> states;
    // Adaptive prices for the optimal parser: counts of the symbols it chose (halved at
    // each refresh) turned into code-length estimates.
    uint32_t aMain[kMainSymbols], aDist[kDistanceSymbols], aRep[kRepeatLengthSymbols];
    int32_t pMain[kMainSymbols], pDist[kDistanceSymbols], pRep[kRepeatLengthSymbols];
    bool adaptive = false;

    static void refreshTable(uint32_t* cnt, int n, int32_t* price, bool decay) {
        uint64_t total = 0;
        for (int i = 0; i < n; i++) total += cnt[i];
        for (int i = 0; i < n; i++) {
            const double bits = log2((double(total) + n * 0.25) / (double(cnt[i]) + 0.25));
            price[i] = static_cast<int32_t>(std::min(16.0, std::max(1.0, bits)) * kScale);
            if (decay) cnt[i] = (cnt[i] + 1) >> 1;
        }
    }
    void refreshPrices() {
        uint64_t total = 0;
        for (int i = 0; i < kMainSymbols; i++) total += aMain[i];
        if (total < 1024) return;
        const bool decay = true;
        refreshTable(aMain, kMainSymbols, pMain, decay);
        refreshTable(aDist, kDistanceSymbols, pDist, decay);
        refreshTable(aRep, kRepeatLengthSymbols, pRep, decay);
        adaptive = true;
    }
    void countSymbol(int sym, uint32_t len, uint32_t dist) {
        aMain[sym]++;
        if (sym >= 259 && sym <= 262)
            aRep[Codes().lenSlot[len - 2]]++;
        else if (sym >= 271)
            aDist[Codes().distSlot(dist - 1)]++;
    }
    int32_t literalCost(uint8_t c) const { return adaptive ? pMain[c] : litPrice[c]; }
    // Price of a long match split into its length part (coded length v) and distance part.
    int32_t longLenCost(uint32_t v) const {
        const int ls = Codes().lenSlot[v];
        return (adaptive ? pMain[271 + ls] : 6 * kScale) + kLengthBits[ls] * kScale;
    }
    int32_t longDistCost(uint32_t d) const {
        const CodeTables& ct = Codes();
        const int s = ct.distSlot(d - 1);
        const int w = kDistanceSlots.bits[s];
        return (adaptive ? pDist[s] : 5 * kScale) +
               (s > 9 ? (w - 4) * kScale + 3 * kScale + kScale / 2 : w * kScale);
    }

    explicit Impl(int level) : lp(Level(level)) {
        head4.assign(size_t(1) << kHash4Bits, 0);
        head3.assign(size_t(1) << kHash3Bits, 0);
        head2.assign(size_t(1) << 16, 0);
        if (lp.tree)
            son.assign(size_t(2) * kWindowSize, 0);
        else
            chain.assign(kWindowSize, 0);
    }

    // Positions only grow from call to call, and no copy reaches before the history of
    // its call, so what the tables hold from earlier calls is out of reach without being
    // cleared; they are cleared only before the 32-bit positions would wrap.
    void start(const uint8_t* buffer, size_t history, size_t stop) {
        if (nextBase + (stop - history) >= (uint64_t(1) << 32)) {
            std::fill(head4.begin(), head4.end(), 0);
            std::fill(head3.begin(), head3.end(), 0);
            std::fill(head2.begin(), head2.end(), 0);
            std::fill(son.begin(), son.end(), 0);
            std::fill(chain.begin(), chain.end(), 0);
            nextBase = 2 * uint64_t(kWindowSize);
        }
        data = buffer;
        historyBegin = history;
        end = stop;
        bufBase = nextBase - history;
        insertedUpTo = nextBase;
        nextBase += stop - history;
        rep[0] = rep[1] = rep[2] = rep[3] = 0;
        lastLen = 0;
        pendingLiterals = 0;
    }

    // ---------------------------------------------------------------- match finding

    static uint32_t read32(const uint8_t* p) {
        uint32_t v;
        memcpy(&v, p, 4);
        return v;
    }
    static uint32_t hash4(const uint8_t* p) {
        return (read32(p) * 2654435761u) >> (32 - kHash4Bits);
    }
    static uint32_t hash3(const uint8_t* p) {
        return ((uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]) * 506832829u) >>
               (32 - kHash3Bits);
    }
    static uint32_t hash2(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }

    void ensureInserted(uint64_t upTo) {
        const uint64_t limit = bufBase + end;
        const uint8_t* b = data;
        while (insertedUpTo < upTo && insertedUpTo + 4 <= limit) {
            const size_t i = static_cast<size_t>(insertedUpTo - bufBase);
            const uint32_t pos = static_cast<uint32_t>(insertedUpTo);
            if (lp.tree) {
                treeInsert(i, false, i < parseBegin ? std::min(lp.chain, kHistoryDepth) : lp.chain);
            } else {
                // The bucket of a position a few ahead is fetched while this one goes in:
                // the head table is larger than the caches.
                if (i + 12 <= end) __builtin_prefetch(&head4[hash4(b + i + 8)]);
                const uint32_t h = hash4(b + i);
                chain[pos & kWindowMask] = head4[h];
                head4[h] = pos;
            }
            head3[hash3(b + i)] = pos;
            head2[hash2(b + i)] = pos;
            insertedUpTo++;
        }
    }

    // Binary-tree insertion of buffer index p: the tree of the 4-byte hash is re-rooted
    // at p, visiting at most depthLimit nodes; with report, the matches met on the way are
    // stored in treeLen/treeDist. The tree works with distances up to kWindowSize - 1.
    void treeInsert(size_t p, bool report, int depthLimit) {
        treeCount = 0;
        const uint8_t* b = data;
        const uint32_t pos32 = static_cast<uint32_t>(bufBase + p);
        const uint32_t h = hash4(b + p);
        uint32_t cur = head4[h];
        head4[h] = pos32;
        uint32_t* ptr0 = &son[2 * (pos32 & kWindowMask) + 1];
        uint32_t* ptr1 = &son[2 * (pos32 & kWindowMask)];
        const uint32_t maxLen =
            static_cast<uint32_t>(std::min<size_t>(std::max<uint32_t>(lp.nice, 4), end - p));
        const size_t maxBack = std::min<size_t>(p - historyBegin, kWindowSize - 1);
        uint32_t len0 = 0, len1 = 0, bestLen = 0;
        for (int depth = depthLimit;; depth--) {
            const uint32_t d = pos32 - cur;
            if (depth <= 0 || d == 0 || d > maxBack) {
                *ptr0 = *ptr1 = 0;
                return;
            }
            uint32_t* pair = &son[2 * (cur & kWindowMask)];
            const size_t q = p - d;
            uint32_t len = std::min(len0, len1);
            if (b[q + len] == b[p + len]) {
                len = len + matchLen(p + len, q + len, maxLen - len);
                if (report && len > bestLen) {
                    bestLen = len;
                    treeLen[treeCount] = len;
                    treeDist[treeCount] = d;
                    treeCount++;
                }
                if (len >= maxLen) {
                    *ptr1 = pair[0];
                    *ptr0 = pair[1];
                    return;
                }
            }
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

    uint32_t matchLen(size_t p, size_t q, uint32_t maxLen) const {
        const uint8_t* a = data + p;
        const uint8_t* b = data + q;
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

    static int32_t lenExtraBits(uint32_t v) { return kLengthBits[Codes().lenSlot[v]]; }

    int32_t distCost(uint32_t d) const {
        const int s = Codes().distSlot(d - 1);
        const int w = kDistanceSlots.bits[s];
        return (5 + (s > 9 ? (w - 4) + 3 : w)) * kScale;
    }
    int32_t longScore(uint32_t len, uint32_t d) const {
        const uint32_t v = len - LengthBonus(d) - 3;
        return int32_t(len) * litCost - (6 + lenExtraBits(v)) * kScale - distCost(d);
    }
    int32_t shortScore(uint32_t d) const {
        return 2 * litCost - (6 + kShortBits[Codes().shortSlot[d - 1]]) * kScale;
    }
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
        if (len == 2) return d <= 256 ? 6 : 0;
        const uint32_t b = LengthBonus(d);
        return (len >= 3 + b && len <= std::min(258 + b, kMaxMatch)) ? 7 : 0;
    }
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
    int32_t matchCost(int kind, uint32_t len, uint32_t d) const {
        if (adaptive) {
            const CodeTables& ct = Codes();
            switch (kind) {
                case 1:
                    return pMain[258];
                case 2:
                case 3:
                case 4:
                case 5: {
                    const int ls = ct.lenSlot[len - 2];
                    return pMain[259 + kind - 2] + pRep[ls] + kLengthBits[ls] * kScale;
                }
                case 6: {
                    const int k = ct.shortSlot[d - 1];
                    return pMain[263 + k] + kShortBits[k] * kScale;
                }
                default: {
                    const int ls = ct.lenSlot[len - LengthBonus(d) - 3];
                    const int s = ct.distSlot(d - 1);
                    const int w = kDistanceSlots.bits[s];
                    return pMain[271 + ls] + kLengthBits[ls] * kScale + pDist[s] +
                           (s > 9 ? (w - 4) * kScale + 3 * kScale + kScale / 2 : w * kScale);
                }
            }
        }
        switch (kind) {
            case 1:
                return 4 * kScale;
            case 2:
            case 3:
            case 4:
            case 5:
                return int32_t(len) * litCost - repScore(kind - 2, len);
            case 6:
                return 2 * litCost - shortScore(d);
            default:
                return int32_t(len) * litCost - longScore(len, d);
        }
    }

    // Best match at buffer index p with at most limit bytes, under the current
    // old-distance state. len 0 = none worth taking.
    Candidate find(size_t p, uint32_t limit) {
        Candidate best;
        if (limit < 2) return best;
        const size_t maxBack = std::min<size_t>(p - historyBegin, kMaxDist);
        const uint8_t* b = data;
        auto consider = [&](uint32_t len, uint32_t d, int32_t score) {
            if (score > best.score) {
                best.len = len;
                best.dist = d;
                best.score = score;
            }
        };
        // Old distances and the repeat of the last match.
        for (int i = 0; i < 4; i++) {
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
        uint32_t longest = 1;
        const uint32_t pos32 = static_cast<uint32_t>(bufBase + p);
        // Length 2 at a short distance.
        if (p + 2 <= end) {
            const uint32_t d = pos32 - head2[hash2(b + p)];
            if (d >= 1 && d <= 256 && d <= maxBack && b[p - d] == b[p] &&
                b[p + 1 - d] == b[p + 1]) {
                consider(2, d, shortScore(d));
                longest = 2;
            }
        }
        if (limit < 3 || p + 4 > end) return best;
        // Length 3 below distance 8192.
        {
            const uint32_t d = pos32 - head3[hash3(b + p)];
            if (d >= 1 && d < 0x2000 && d <= maxBack) {
                const uint32_t len = matchLen(p, p - d, std::min<uint32_t>(limit, 258));
                if (len >= 3) {
                    consider(len, d, longScore(len, d));
                    longest = std::max(longest, len);
                }
            }
        }
        if (longest >= limit) return best;
        if (lp.tree) {
            // The tree search inserts p (positions before p are in already).
            if (insertedUpTo != bufBase + p) return best;
            treeInsert(p, true, lp.chain);
            head3[hash3(b + p)] = pos32;
            head2[hash2(b + p)] = pos32;
            insertedUpTo++;
            for (int k = 0; k < treeCount; k++) {
                const uint32_t d = treeDist[k];
                const uint32_t len = std::min({treeLen[k], limit, 258 + LengthBonus(d), kMaxMatch});
                if (len >= 3 + LengthBonus(d)) consider(len, d, longScore(len, d));
            }
            return best;
        }
        // Hash chain of 4-byte sequences; the next position's bucket is fetched meanwhile.
        if (p + 5 <= end) __builtin_prefetch(&head4[hash4(b + p + 1)]);
        uint32_t cand = head4[hash4(b + p)];
        uint32_t prevD = 0;
        for (int n = 0; n < lp.chain; n++) {
            const uint32_t d = pos32 - cand;
            if (d <= prevD || d > maxBack) break;
            prevD = d;
            const size_t q = p - d;
            const uint32_t maxLen = std::min<uint32_t>({limit, 258 + LengthBonus(d), kMaxMatch});
            if (longest < maxLen && b[q + longest] == b[p + longest] && b[q] == b[p]) {
                const uint32_t len = matchLen(p, q, maxLen);
                if (len > longest) {
                    longest = len;
                    if (len >= 3 + LengthBonus(d)) consider(len, d, longScore(len, d));
                    if (len >= lp.nice || len >= limit) break;
                }
            }
            cand = chain[cand & kWindowMask];
        }
        return best;
    }

    // ---------------------------------------------------------------- output

    void pushLiteral() { pendingLiterals++; }

    // Records the copy and returns the main symbol it has under the parse's own state.
    int pushMatch(uint32_t len, uint32_t d) {
        out->push_back(LzMatch(pendingLiterals, d, len));
        pendingLiterals = 0;
        State st{{rep[0], rep[1], rep[2], rep[3]}, lastLen};
        const int kind = kindOf(st, len, d);
        applyKind(st, kind, len, d);
        memcpy(rep, st.rep, sizeof(rep));
        lastLen = st.lastLen;
        if (kind == 1) return 258;
        if (kind <= 5) return 259 + kind - 2;
        if (kind == 6) return 263 + Codes().shortSlot[d - 1];
        return 271 + Codes().lenSlot[len - LengthBonus(d) - 3];
    }

    void estimateLiteralCost(size_t from, size_t to) {
        uint32_t counts[256] = {};
        size_t n = 0;
        const size_t step = to - from > 65536 ? (to - from) / 65536 : 1;
        for (size_t i = from; i < to; i += step, n++) counts[data[i]]++;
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
    void parseOptimal(size_t from, const std::vector<size_t>& barriers) {
        constexpr uint32_t kChunk = 4096;
        nodes.resize(kChunk + 1);
        steps.resize((kChunk + 1) * kMaxStates);
        states.resize((kChunk + 1) * kMaxStates);
        const int maxStates = std::min(kMaxStates, std::max(1, lp.states));
        const uint8_t* b = data;
        size_t nextBarrier = 0;
        size_t p = from;
        std::vector<std::pair<uint32_t, int>> path;
        memset(aMain, 0, sizeof(aMain));
        memset(aDist, 0, sizeof(aDist));
        memset(aRep, 0, sizeof(aRep));
        adaptive = false;
        // Prices of the parts of a copy that do not depend on its distance, per chunk.
        int32_t repHead[4], repeatPrice, repLen[kMaxMatch + 1], longLen[256];
        while (p < end) {
            refreshPrices();
            for (int k = 0; k < 4; k++) repHead[k] = adaptive ? pMain[259 + k] : (k ? kScale : 0);
            repeatPrice = matchCost(1, 0, 0);
            for (uint32_t l = 2; l <= kMaxRepLength; l++) {
                const int ls = Codes().lenSlot[l - 2];
                repLen[l] = (adaptive ? pRep[ls] : 8 * kScale) + kLengthBits[ls] * kScale;
            }
            for (uint32_t v = 0; v < 256; v++) longLen[v] = longLenCost(v);
            while (nextBarrier < barriers.size() && barriers[nextBarrier] <= p) nextBarrier++;
            const size_t barrier = nextBarrier < barriers.size() ? barriers[nextBarrier] : end;
            ensureInserted(bufBase + p);
            const uint32_t n = static_cast<uint32_t>(std::min<size_t>(kChunk, barrier - p));
            for (uint32_t j = 1; j <= n; j++) nodes[j].count = 0;
            nodes[0].count = 1;
            nodes[0].cost[0] = 0;
            memcpy(states[0].rep, rep, sizeof(rep));
            states[0].lastLen = lastLen;
            uint32_t stop = n;
            uint32_t reach = 0;  // longest codable match at the current position
            // A step of len bytes (0: a literal) from path s of node i.
            auto relax = [&](uint32_t i, int s, uint32_t len, uint32_t d, int32_t cost) {
                reach = std::max(reach, len);
                OptNode& t = nodes[i + std::max(len, 1u)];
                uint64_t key = uint64_t(d) << 32 | len;
                if (len == 0) {
                    const State& at = states[i * kMaxStates + s];
                    key = uint64_t(at.rep[0]) << 32 | at.lastLen;
                }
                int slot = -1, worst = 0;
                for (int k = 0; k < t.count; k++) {
                    if (t.key[k] == key) {
                        slot = k;
                        break;
                    }
                    if (t.cost[k] > t.cost[worst]) worst = k;
                }
                if (slot >= 0) {
                    if (cost >= t.cost[slot]) return;
                } else if (t.count < maxStates) {
                    slot = t.count++;
                } else {
                    if (cost >= t.cost[worst]) return;
                    slot = worst;
                }
                t.cost[slot] = cost;
                t.key[slot] = key;
                steps[(i + std::max(len, 1u)) * kMaxStates + slot] =
                    OptStep{i, d, static_cast<uint16_t>(len), static_cast<uint8_t>(s)};
            };
            // Lengths lo..hi at a distance found by the match finder, from path s, whose
            // old distances do not include d (those are priced by the old-distance loop).
            auto relaxNew = [&](uint32_t i, int s, uint32_t lo, uint32_t hi, uint32_t d) {
                if (lo > hi) return;
                const State& st = states[i * kMaxStates + s];
                for (int k = 0; k < 4; k++)
                    if (st.rep[k] == d) return;
                const int32_t base = nodes[i].cost[s] + longDistCost(d);
                const uint32_t bonus = LengthBonus(d);
                for (uint32_t l = lo; l <= hi; l++)
                    relax(i, s, l, d, base + longLen[l - bonus - 3]);
            };
            for (uint32_t i = 0; i < stop; i++) {
                const size_t pos = p + i;
                const uint32_t limit = n - i;  // also within the barrier
                const size_t maxBack = std::min<size_t>(pos - historyBegin, kMaxDist);
                const uint32_t pos32 = static_cast<uint32_t>(bufBase + pos);
                OptNode& node = nodes[i];
                const int count = node.count;
                int best = 0;
                for (int s = 0; s < count; s++) {
                    if (node.cost[s] < node.cost[best]) best = s;
                    if (i == 0) continue;
                    const OptStep& e = steps[i * kMaxStates + s];
                    State st = states[e.prev * kMaxStates + e.prevPath];
                    if (e.len) applyKind(st, kindOf(st, e.len, e.dist), e.len, e.dist);
                    states[i * kMaxStates + s] = st;
                }
                reach = 0;
                // Old distances of all paths, each measured once and relaxed once per
                // length from the path where it is cheapest: d is old distance k of path s
                // (its first place), coded as old distance k, as the repeat code when the
                // length is that path's last one, or past kMaxRepLength as a long copy.
                struct Old {
                    uint32_t dist, len;
                    int32_t base;  // cheapest cost + repHead over the paths that have it
                    int from;
                };
                Old olds[4 * kMaxStates];
                int oldCount = 0;
                for (int s = 0; s < count; s++) {
                    const int32_t c = node.cost[s];
                    const State& st = states[i * kMaxStates + s];
                    relax(i, s, 0, 0, c + literalCost(b[pos]));
                    for (int k = 0; k < 4 && limit >= 2; k++) {
                        const uint32_t d = st.rep[k];
                        if (d == 0 || d > maxBack) continue;
                        bool dup = false;
                        for (int j = 0; j < k; j++) dup |= st.rep[j] == d;
                        if (dup) continue;
                        int m = 0;
                        while (m < oldCount && olds[m].dist != d) m++;
                        if (m == oldCount) {
                            const uint32_t len =
                                matchLen(pos, pos - d, std::min<uint32_t>(limit, kMaxMatch));
                            olds[oldCount++] = Old{d, len, c + repHead[k], s};
                        } else if (c + repHead[k] < olds[m].base) {
                            olds[m].base = c + repHead[k];
                            olds[m].from = s;
                        }
                    }
                }
                for (int m = 0; m < oldCount; m++) {
                    const Old& o = olds[m];
                    const uint32_t top = std::min(o.len, kMaxRepLength);
                    for (uint32_t l = 2; l <= top; l++)
                        relax(i, o.from, l, o.dist, o.base + repLen[l]);
                }
                // What the shared loop above priced otherwise: the repeat code at a path's
                // last length, and long copies past kMaxRepLength.
                for (int s = 0; s < count; s++) {
                    const int32_t c = node.cost[s];
                    const State& st = states[i * kMaxStates + s];
                    for (int m = 0; m < oldCount; m++) {
                        const Old& o = olds[m];
                        if (o.dist == st.rep[0] && st.lastLen >= 2 && st.lastLen <= o.len) {
                            relax(i, s, st.lastLen, o.dist, c + repeatPrice);
                        }
                        if (o.len <= kMaxRepLength) continue;
                        int k = 0;
                        while (k < 4 && st.rep[k] != o.dist) k++;
                        if (k == 4) continue;
                        for (uint32_t l = kMaxRepLength + 1; l <= o.len; l++) {
                            const int kind = kindOf(st, l, o.dist);
                            if (kind) relax(i, s, l, o.dist, c + matchCost(kind, l, o.dist));
                        }
                    }
                }
                // New distances, from the cheapest path: the short pair, the 3-byte hash
                // and the tree.
                const State& bst = states[i * kMaxStates + best];
                if (limit >= 2 && pos + 2 <= end) {
                    const uint32_t d = pos32 - head2[hash2(b + pos)];
                    if (d >= 1 && d <= 256 && d <= maxBack && b[pos - d] == b[pos] &&
                        b[pos + 1 - d] == b[pos + 1]) {
                        const int kind = kindOf(bst, 2, d);
                        const int32_t c = node.cost[best];
                        if (kind) relax(i, best, 2, d, c + matchCost(kind, 2, d));
                    }
                }
                if (pos + 4 <= end && insertedUpTo == bufBase + pos) {
                    if (limit >= 3) {
                        const uint32_t d = pos32 - head3[hash3(b + pos)];
                        if (d >= 1 && d < 0x2000 && d <= maxBack) {
                            const uint32_t len =
                                matchLen(pos, pos - d, std::min<uint32_t>(limit, 258));
                            relaxNew(i, best, 3, len, d);
                        }
                    }
                    treeInsert(pos, true, lp.chain);
                    head3[hash3(b + pos)] = pos32;
                    head2[hash2(b + pos)] = pos32;
                    insertedUpTo++;
                    uint32_t lo = 3;
                    for (int k = 0; k < treeCount; k++) {
                        const uint32_t d = treeDist[k];
                        const uint32_t len =
                            std::min({treeLen[k], limit, 258 + LengthBonus(d), kMaxMatch});
                        relaxNew(i, best, std::max(lo, 3 + LengthBonus(d)), len, d);
                        lo = std::max(lo, len + 1);
                    }
                }
                if (reach >= lp.nice) {
                    // A long match ends the chunk: no search inside it.
                    stop = i + reach;
                    break;
                }
            }
            // Back from the cheapest path at the end of the chunk, then replay (which
            // re-derives each code from the same states).
            int last = 0;
            for (int s = 1; s < nodes[stop].count; s++)
                if (nodes[stop].cost[s] < nodes[stop].cost[last]) last = s;
            path.clear();
            for (uint32_t j = stop; j > 0;) {
                path.emplace_back(j, last);
                const OptStep& e = steps[j * kMaxStates + last];
                j = e.prev;
                last = e.prevPath;
            }
            for (size_t k = path.size(); k-- > 0;) {
                const OptStep& t = steps[path[k].first * kMaxStates + path[k].second];
                if (t.len == 0) {
                    pushLiteral();
                    countSymbol(b[p + t.prev], 0, 0);
                } else {
                    countSymbol(pushMatch(t.len, t.dist), t.len, t.dist);
                }
            }
            p += stop;
        }
    }

    void parse(size_t from, const std::vector<size_t>& barriers) {
        estimateLiteralCost(from, end);
        if (lp.optimal) {
            parseOptimal(from, barriers);
            return;
        }
        size_t nextBarrier = 0;
        size_t p = from;
        while (p < end) {
            while (nextBarrier < barriers.size() && barriers[nextBarrier] <= p) nextBarrier++;
            const size_t barrier = nextBarrier < barriers.size() ? barriers[nextBarrier] : end;
            ensureInserted(bufBase + p);
            Candidate cur = find(p, static_cast<uint32_t>(std::min<size_t>(barrier - p, 0xFFFF)));
            for (;;) {
                if (cur.len == 0) {
                    pushLiteral();
                    p++;
                    break;
                }
                if (lp.lazy > 0 && cur.len < lp.nice && p + 1 < barrier) {
                    ensureInserted(bufBase + p + 1);
                    const Candidate nx = find(
                        p + 1, static_cast<uint32_t>(std::min<size_t>(barrier - p - 1, 0xFFFF)));
                    if (nx.score > cur.score) {
                        pushLiteral();
                        p++;
                        cur = nx;
                        continue;
                    }
                    if (lp.lazy > 1 && p + 2 < barrier) {
                        ensureInserted(bufBase + p + 2);
                        const Candidate nx2 =
                            find(p + 2,
                                 static_cast<uint32_t>(std::min<size_t>(barrier - p - 2, 0xFFFF)));
                        if (nx2.score > cur.score + kScale) {
                            pushLiteral();
                            pushLiteral();
                            p += 2;
                            cur = nx2;
                            continue;
                        }
                    }
                }
                pushMatch(cur.len, cur.dist);
                if (!lp.insertAll && cur.len > 32) {
                    ensureInserted(bufBase + p + 4);
                    insertedUpTo = std::max(insertedUpTo, bufBase + p + cur.len - 4);
                }
                p += cur.len;
                break;
            }
        }
    }
};

LzParser::LzParser(int level) : impl(new Impl(level)) {}
LzParser::~LzParser() = default;

void LzParser::parse(const uint8_t* data, size_t historyBegin, size_t begin, size_t end,
                     const std::vector<size_t>& barriers, std::vector<LzMatch>& out) {
    Impl& m = *impl;
    m.start(data, historyBegin, end);
    m.parseBegin = begin;
    m.out = &out;
    m.parse(begin, barriers);
    if (m.pendingLiterals > 0) out.push_back(LzMatch(m.pendingLiterals, 0, 0));
    m.out = nullptr;
}
