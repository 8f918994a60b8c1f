/*
 * Parses the buffer in pieces of at most kChunk positions by cheapest path. Each position holds up
 * to maxStates paths, each with its cost and a key that stands for its decoder state. A literal
 * and copies at the path's old distances extend each path, while copies at new distances (2- and
 * 3-byte tables, binary tree) extend only the cheapest path at that position. At the end of a
 * piece the cheapest path is traced back through steps and handed to the output, and its symbols
 * are counted so the next piece is priced afresh. A decoder state is rebuilt only when its
 * position is reached, from the previous state and the step into it.
 */
#include "pack/lz_optimal_parser.h"

#include <string.h>

#include <algorithm>

#include "pack/lz_match_finder.h"
#include "pack/lz_parse_output.h"
#include "pack/lz_prices.h"

using namespace lz;

// The number of paths per position is the level's states, clamped to 1..kMaxStates.
LzOptimalParser::LzOptimalParser(LzMatchFinder& finder, LzPrices& costs, LzParseOutput& out)
    : mf(finder),
      prices(costs),
      output(out),
      maxStates(std::min(kMaxStates, std::max(1, finder.lp.states))) {}

void LzOptimalParser::parse(size_t from, const std::vector<size_t>& barriers) {
    // steps and states are indexed node * kMaxStates + path whatever maxStates is.
    nodes.resize(kChunk + 1);
    steps.resize((kChunk + 1) * kMaxStates);
    states.resize((kChunk + 1) * kMaxStates);
    size_t nextBarrier = 0;
    size_t p = from;
    // Counts are cleared once per call; refresh runs before each piece, after emitPath has counted
    // the pieces before it.
    prices.clearCounts();
    while (p < mf.end) {
        prices.refresh();
        priceParts();
        while (nextBarrier < barriers.size() && barriers[nextBarrier] <= p) nextBarrier++;
        const size_t barrier = nextBarrier < barriers.size() ? barriers[nextBarrier] : mf.end;
        mf.ensureInserted(mf.bufBase + p);
        // A piece never passes the barrier, so no copy crosses it; a long copy may end it before
        // n.
        const uint32_t n = static_cast<uint32_t>(std::min<size_t>(kChunk, barrier - p));
        const uint32_t stop = parsePiece(p, n);
        emitPath(p, stop);
        p += stop;
    }
}

void LzOptimalParser::priceParts() {
    for (int k = 0; k < 4; k++) repHead[k] = prices.repHeadCost(k);
    repeatPrice = prices.matchCost(LzDecoderState::kRepeat, 0, 0);
    for (uint32_t l = 2; l <= kMaxRepLength; l++) repLen[l] = prices.repLenCost(l);
    for (uint32_t v = 0; v < 256; v++) longLen[v] = prices.longLenCost(v);
}

uint32_t LzOptimalParser::parsePiece(size_t p, uint32_t n) {
    for (uint32_t j = 1; j <= n; j++) nodes[j].count = 0;
    nodes[0].count = 1;
    nodes[0].cost[0] = 0;
    states[0] = output.decoderState();
    // Every path relaxes a literal, so each node is reached; all steps point forward, so node i's
    // paths are final when the loop gets to it.
    for (uint32_t i = 0; i < n; i++) {
        const size_t pos = p + i;
        const uint32_t limit = n - i;  // also within the barrier
        const size_t maxBack = std::min<size_t>(pos - mf.historyBegin, kMaxDist);
        const int best = deriveStates(i);
        reach = 0;
        relaxOldDistances(i, pos, limit, maxBack);
        relaxNewDistances(i, best, pos, limit, maxBack);
        // A long copy ends the piece: no search inside it.
        if (reach >= mf.lp.nice) return i + reach;
    }
    return n;
}

int LzOptimalParser::deriveStates(uint32_t i) {
    const OptNode& node = nodes[i];
    int best = 0;
    for (int s = 0; s < node.count; s++) {
        if (node.cost[s] < node.cost[best]) best = s;
        if (i == 0) continue;
        const OptStep& e = steps[i * kMaxStates + s];
        // A path's state is its predecessor's with the step applied; a literal leaves it
        // unchanged.
        LzDecoderState st = states[e.prev * kMaxStates + e.prevPath];
        if (e.len) st.apply(st.kindOf(e.len, e.dist), e.len, e.dist);
        states[i * kMaxStates + s] = st;
    }
    return best;
}

inline void LzOptimalParser::relax(uint32_t i, int s, uint32_t len, uint32_t d, int32_t cost) {
    reach = std::max(reach, len);
    OptNode& t = nodes[i + std::max(len, 1u)];
    // The key stands for the state after the step: a copy's distance and length, or for a literal
    // the state's first old distance and last length. Paths at a node with the same key count as
    // one, and the cheaper stays.
    uint64_t key = uint64_t(d) << 32 | len;
    if (len == 0) {
        const LzDecoderState& at = states[i * kMaxStates + s];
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
    // Otherwise a free slot is taken, or the most expensive path is replaced if the new one is
    // cheaper: with slots at 500 and 700, a new key at 600 replaces 700, and one at 800 is
    // dropped.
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
}

inline void LzOptimalParser::relaxNew(uint32_t i, int s, uint32_t lo, uint32_t hi, uint32_t d) {
    if (lo > hi) return;
    const LzDecoderState& st = states[i * kMaxStates + s];
    // A distance among the path's old distances is priced by relaxOldDistances instead.
    for (int k = 0; k < 4; k++)
        if (st.rep[k] == d) return;
    const int32_t base = nodes[i].cost[s] + prices.longDistCost(d);
    const uint32_t bonus = lengthBonus(d);
    // The length table counts from the distance's minimum length, 3 + lengthBonus(d): l = 3 with
    // bonus 0 reads longLen[0], and the 258-plus-bonus cap keeps the index below 256.
    for (uint32_t l = lo; l <= hi; l++) relax(i, s, l, d, base + longLen[l - bonus - 3]);
}

// Old distances of all paths, each measured once and relaxed once per length from the
// path where it is cheapest: d is old distance k of path s (its first place), coded as
// old distance k, as the repeat code when the length is that path's last one, or past
// kMaxRepLength as a long copy.
void LzOptimalParser::relaxOldDistances(uint32_t i, size_t pos, uint32_t limit, size_t maxBack) {
    struct Old {
        uint32_t dist, len;
        int32_t base;  // cheapest cost + repHead over the paths that have it
        int from;
    };
    const uint8_t* b = mf.data;
    const OptNode& node = nodes[i];
    const int count = node.count;
    Old olds[4 * kMaxStates];
    int oldCount = 0;
    for (int s = 0; s < count; s++) {
        const int32_t c = node.cost[s];
        const LzDecoderState& st = states[i * kMaxStates + s];
        relax(i, s, 0, 0, c + prices.literalCost(b[pos]));
        for (int k = 0; k < 4 && limit >= 2; k++) {
            const uint32_t d = st.rep[k];
            if (d == 0 || d > maxBack) continue;
            bool dup = false;
            for (int j = 0; j < k; j++) dup |= st.rep[j] == d;
            if (dup) continue;
            int m = 0;
            while (m < oldCount && olds[m].dist != d) m++;
            // The first path holding a distance measures its match; later paths only lower its
            // base and source path when cheaper, at whatever index they hold it.
            if (m == oldCount) {
                const uint32_t len =
                    mf.matchLen(pos, pos - d, std::min<uint32_t>(limit, kMaxMatch));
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
        for (uint32_t l = 2; l <= top; l++) relax(i, o.from, l, o.dist, o.base + repLen[l]);
    }
    // What the shared loop above priced otherwise: the repeat code at a path's last
    // length, and long copies past kMaxRepLength.
    for (int s = 0; s < count; s++) {
        const int32_t c = node.cost[s];
        const LzDecoderState& st = states[i * kMaxStates + s];
        for (int m = 0; m < oldCount; m++) {
            const Old& o = olds[m];
            // The repeat code belongs to a single path: its first old distance at exactly its last
            // length, when that many bytes match.
            if (o.dist == st.rep[0] && st.lastLen >= 2 && st.lastLen <= o.len) {
                relax(i, s, st.lastLen, o.dist, c + repeatPrice);
            }
            if (o.len <= kMaxRepLength) continue;
            int k = 0;
            while (k < 4 && st.rep[k] != o.dist) k++;
            if (k == 4) continue;
            // Past kMaxRepLength the code depends on the path's state through kindOf; kind 0 means
            // this length and distance cannot be coded, and nothing is relaxed.
            for (uint32_t l = kMaxRepLength + 1; l <= o.len; l++) {
                const int kind = st.kindOf(l, o.dist);
                if (kind) relax(i, s, l, o.dist, c + prices.matchCost(kind, l, o.dist));
            }
        }
    }
}

void LzOptimalParser::relaxNewDistances(uint32_t i, int best, size_t pos, uint32_t limit,
                                        size_t maxBack) {
    const uint8_t* b = mf.data;
    const uint32_t pos32 = static_cast<uint32_t>(mf.bufBase + pos);
    const LzDecoderState& bst = states[i * kMaxStates + best];
    const int32_t c = nodes[i].cost[best];
    if (limit >= 2 && pos + 2 <= mf.end) {
        const uint32_t d = pos32 - mf.head2[LzMatchFinder::hash2(b + pos)];
        if (d >= 1 && d <= 256 && d <= maxBack && b[pos - d] == b[pos] &&
            b[pos + 1 - d] == b[pos + 1]) {
            const int kind = bst.kindOf(2, d);
            if (kind) relax(i, best, 2, d, c + prices.matchCost(kind, 2, d));
        }
    }
    // The tree search enters pos, so it runs only when pos is the next position to enter. The
    // 3-byte head is read before pos replaces it.
    if (pos + 4 > mf.end || mf.insertedUpTo != mf.bufBase + pos) return;
    if (limit >= 3) {
        const uint32_t d = pos32 - mf.head3[LzMatchFinder::hash3(b + pos)];
        if (d >= 1 && d < 0x2000 && d <= maxBack) {
            const uint32_t len = mf.matchLen(pos, pos - d, std::min<uint32_t>(limit, 258));
            relaxNew(i, best, 3, len, d);
        }
    }
    mf.treeInsert(pos, true, mf.lp.chain);
    mf.head3[LzMatchFinder::hash3(b + pos)] = pos32;
    mf.head2[LzMatchFinder::hash2(b + pos)] = pos32;
    mf.insertedUpTo++;
    uint32_t lo = 3;
    // Reports come in increasing length, and lo gives each length to the first distance reaching
    // it: after (5 at distance 100) and (9 at 4000), lengths 3..5 use 100 and 6..9 use 4000,
    // bonuses permitting.
    for (int k = 0; k < mf.treeCount; k++) {
        const uint32_t d = mf.treeDist[k];
        const uint32_t len = std::min({mf.treeLen[k], limit, 258 + lengthBonus(d), kMaxMatch});
        relaxNew(i, best, std::max(lo, 3 + lengthBonus(d)), len, d);
        lo = std::max(lo, len + 1);
    }
}

void LzOptimalParser::emitPath(size_t p, uint32_t stop) {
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
    const uint8_t* b = mf.data;
    for (size_t k = path.size(); k-- > 0;) {
        const OptStep& t = steps[path[k].first * kMaxStates + path[k].second];
        if (t.len == 0) {
            output.pushLiteral();
            // A literal is counted by its byte, a copy by the value pushMatch returns, with its
            // length and distance.
            prices.countSymbol(b[p + t.prev], 0, 0);
        } else {
            prices.countSymbol(output.pushMatch(t.len, t.dist), t.len, t.dist);
        }
    }
}
