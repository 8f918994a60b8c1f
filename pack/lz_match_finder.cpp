#include "pack/lz_match_finder.h"

#include <algorithm>

using namespace lz;

namespace {

// Depth of the binary-tree search when a position only enters the tree (the history
// before a chunk): a quarter of -m5's, for a few hundredths of a percent in size where a
// chunk starts, and the history costs a quarter of the time.
constexpr int kHistoryDepth = 32;

}  // namespace

LzMatchFinder::LzMatchFinder(const LevelParams& params) : lp(params) {
    head4.assign(size_t(1) << kHash4Bits, 0);
    head3.assign(size_t(1) << kHash3Bits, 0);
    head2.assign(size_t(1) << 16, 0);
    if (lp.tree)
        son.assign(size_t(2) * kWindowSize, 0);
    else
        chain.assign(kWindowSize, 0);
}

// Positions only grow from call to call, and no copy reaches before the history of its
// call, so what the tables hold from earlier calls is out of reach without being cleared;
// they are cleared only before the 32-bit positions would wrap.
void LzMatchFinder::start(const uint8_t* buffer, size_t history, size_t begin, size_t stop) {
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
    parseBegin = begin;
    end = stop;
    bufBase = nextBase - history;
    insertedUpTo = nextBase;
    nextBase += stop - history;
}

void LzMatchFinder::ensureInserted(uint64_t upTo) {
    const uint64_t limit = bufBase + end;
    const uint8_t* b = data;
    while (insertedUpTo < upTo && insertedUpTo + 4 <= limit) {
        const size_t i = static_cast<size_t>(insertedUpTo - bufBase);
        const uint32_t pos = static_cast<uint32_t>(insertedUpTo);
        if (lp.tree) {
            treeInsert(i, false, i < parseBegin ? std::min(lp.chain, kHistoryDepth) : lp.chain);
        } else {
            // The bucket of a position a few ahead is fetched while this one goes in: the
            // head table is larger than the caches.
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

void LzMatchFinder::treeInsert(size_t p, bool report, int depthLimit) {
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
