/*
 * Chooses between a literal and a copy at each position, for the greedy and lazy levels. find
 * tries candidates from cheapest to dearest to look up: the old distances and the repeat code, a
 * 2-byte match within 256 bytes from the 2-byte table, a 3-byte match below 8192 from the 3-byte
 * table, then the hash chain or the binary tree. It keeps the highest score from the shared
 * prices. parse walks the buffer from a start index to its end. It has the finder enter every
 * position before that position is searched, clips each search at the next barrier, and passes
 * each choice to the output, whose decoder state supplies the old distances for the next search.
 */
#include "pack/lz_greedy_parser.h"

#include <algorithm>

#include "pack/lz_match_finder.h"
#include "pack/lz_parse_output.h"
#include "pack/lz_prices.h"

using namespace lz;

LzGreedyParser::Candidate LzGreedyParser::find(size_t p, uint32_t limit) {
    Candidate best;
    // With fewer than two bytes left before the barrier no code fits, so the empty candidate
    // (length 0, score 0) comes back.
    if (limit < 2) return best;
    const size_t maxBack = std::min<size_t>(p - mf.historyBegin, kMaxDist);
    const uint8_t* b = mf.data;
    const LzDecoderState& st = output.decoderState();
    const int32_t litCost = prices.averageLiteralCost();
    // A candidate replaces the best only with a strictly higher score. Since best starts at score
    // 0, copies that save nothing against literals are never taken, and on a tie the candidate
    // tried first stays.
    auto consider = [&](uint32_t len, uint32_t d, int32_t score) {
        if (score > best.score) {
            best.len = len;
            best.dist = d;
            best.score = score;
        }
    };
    // Old distances and the repeat of the last copy.
    for (int i = 0; i < 4; i++) {
        const uint32_t d = st.rep[i];
        // Zero marks an empty slot; a distance held twice is tried at its first index only.
        if (d == 0 || d > maxBack) continue;
        bool dup = false;
        for (int j = 0; j < i; j++) dup |= st.rep[j] == d;
        if (dup) continue;
        const uint32_t len = mf.matchLen(p, p - d, std::min<uint32_t>(limit, kMaxMatch));
        // The repeat code copies exactly the last length at old distance 0, so it applies only
        // when at least that many bytes match; it scores that many literals less four kScale
        // units.
        if (i == 0 && st.lastLen != 0 && len >= st.lastLen)
            consider(st.lastLen, d, int32_t(st.lastLen) * litCost - 4 * LzPrices::kScale);
        const uint32_t rl = std::min(len, kMaxRepLength);
        if (rl >= 2) consider(rl, d, prices.repScore(i, rl));
    }
    uint32_t longest = 1;
    const uint32_t pos32 = static_cast<uint32_t>(mf.bufBase + p);
    // Length 2 at a short distance.
    if (p + 2 <= mf.end) {
        const uint32_t d = pos32 - mf.head2[LzMatchFinder::hash2(b + p)];
        if (d >= 1 && d <= 256 && d <= maxBack && b[p - d] == b[p] && b[p + 1 - d] == b[p + 1]) {
            consider(2, d, prices.shortScore(d));
            longest = 2;
        }
    }
    // Below 3 bytes, or without 4 readable bytes, the remaining tables cannot be read.
    if (limit < 3 || p + 4 > mf.end) return best;
    // Length 3 below distance 8192.
    {
        const uint32_t d = pos32 - mf.head3[LzMatchFinder::hash3(b + p)];
        if (d >= 1 && d < 0x2000 && d <= maxBack) {
            const uint32_t len = mf.matchLen(p, p - d, std::min<uint32_t>(limit, 258));
            if (len >= 3) {
                consider(len, d, prices.longScore(len, d));
                longest = std::max(longest, len);
            }
        }
    }
    // A copy already reaches the barrier, so nothing longer exists.
    if (longest >= limit) return best;
    const LevelParams& lp = mf.lp;
    if (lp.tree) {
        // The tree search inserts p (positions before p are in already).
        if (mf.insertedUpTo != mf.bufBase + p) return best;
        mf.treeInsert(p, true, lp.chain);
        mf.head3[LzMatchFinder::hash3(b + p)] = pos32;
        mf.head2[LzMatchFinder::hash2(b + p)] = pos32;
        mf.insertedUpTo++;
        for (int k = 0; k < mf.treeCount; k++) {
            const uint32_t d = mf.treeDist[k];
            const uint32_t len = std::min({mf.treeLen[k], limit, 258 + lengthBonus(d), kMaxMatch});
            if (len >= 3 + lengthBonus(d)) consider(len, d, prices.longScore(len, d));
        }
        return best;
    }
    // Hash chain of 4-byte sequences; the next position's bucket is fetched meanwhile.
    if (p + 5 <= mf.end) __builtin_prefetch(&mf.head4[LzMatchFinder::hash4(b + p + 1)]);
    uint32_t cand = mf.head4[LzMatchFinder::hash4(b + p)];
    uint32_t prevD = 0;
    for (int n = 0; n < lp.chain; n++) {
        const uint32_t d = pos32 - cand;
        // Entries left from earlier calls show up as a distance not above the previous one or
        // beyond the history, and the walk stops there.
        if (d <= prevD || d > maxBack) break;
        prevD = d;
        const size_t q = p - d;
        const uint32_t maxLen = std::min<uint32_t>({limit, 258 + lengthBonus(d), kMaxMatch});
        // The byte at index longest is compared first: where it differs, this candidate cannot
        // beat longest, and most candidates fail here without a full comparison.
        if (longest < maxLen && b[q + longest] == b[p + longest] && b[q] == b[p]) {
            const uint32_t len = mf.matchLen(p, q, maxLen);
            if (len > longest) {
                longest = len;
                if (len >= 3 + lengthBonus(d)) consider(len, d, prices.longScore(len, d));
                if (len >= lp.nice || len >= limit) break;
            }
        }
        cand = mf.chain[cand & kWindowMask];
    }
    return best;
}

void LzGreedyParser::parse(size_t from, const std::vector<size_t>& barriers) {
    const LevelParams& lp = mf.lp;
    size_t nextBarrier = 0;
    size_t p = from;
    while (p < mf.end) {
        while (nextBarrier < barriers.size() && barriers[nextBarrier] <= p) nextBarrier++;
        const size_t barrier = nextBarrier < barriers.size() ? barriers[nextBarrier] : mf.end;
        mf.ensureInserted(mf.bufBase + p);
        Candidate cur = find(p, static_cast<uint32_t>(std::min<size_t>(barrier - p, 0xFFFF)));
        for (;;) {
            if (cur.len == 0) {
                output.pushLiteral();
                p++;
                break;
            }
            // A literal leaves the old distances unchanged, so the candidates one and two
            // positions ahead are found under the same state and compared by score; the one two
            // ahead must win by more than kScale.
            if (lp.lazy > 0 && cur.len < lp.nice && p + 1 < barrier) {
                mf.ensureInserted(mf.bufBase + p + 1);
                const Candidate nx =
                    find(p + 1, static_cast<uint32_t>(std::min<size_t>(barrier - p - 1, 0xFFFF)));
                if (nx.score > cur.score) {
                    output.pushLiteral();
                    p++;
                    cur = nx;
                    continue;
                }
                if (lp.lazy > 1 && p + 2 < barrier) {
                    mf.ensureInserted(mf.bufBase + p + 2);
                    const Candidate nx2 = find(
                        p + 2, static_cast<uint32_t>(std::min<size_t>(barrier - p - 2, 0xFFFF)));
                    if (nx2.score > cur.score + LzPrices::kScale) {
                        output.pushLiteral();
                        output.pushLiteral();
                        p += 2;
                        cur = nx2;
                        continue;
                    }
                }
            }
            output.pushMatch(cur.len, cur.dist);
            // Without insertAll, the inside of a copy longer than 32 bytes stays out of the
            // tables. With p = 100 and length 40, positions 100..103 enter now, 104..135 are
            // skipped, and 136..139 enter at the next search.
            if (!lp.insertAll && cur.len > 32) {
                mf.ensureInserted(mf.bufBase + p + 4);
                mf.insertedUpTo = std::max(mf.insertedUpTo, mf.bufBase + p + cur.len - 4);
            }
            p += cur.len;
            break;
        }
    }
}
