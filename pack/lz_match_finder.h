// Match finding for the method-29 parsers: hash tables of 2, 3 and 4 bytes, and either hash
// chains (-m1 .. -m3) or binary trees (-m4, -m5) over a 4 MB window, kept from call to
// call of the parser without being cleared.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "pack/lz_codes.h"

class LzMatchFinder {
public:
    static constexpr int kHash4Bits = 20;
    static constexpr int kHash3Bits = 16;

    explicit LzMatchFinder(const lz::LevelParams& params);

    // A new buffer: data[i] gets the absolute position bufBase + i, positions from
    // historyBegin on enter the tables; nothing at or past stop is read. Positions before
    // parseBegin are history (they enter the trees with a shallower search).
    void start(const uint8_t* buffer, size_t history, size_t parseBegin, size_t stop);

    // Enters the positions up to the absolute position upTo (at most up to the end).
    void ensureInserted(uint64_t upTo);
    // Binary-tree insertion of buffer index p: the tree of the 4-byte hash is re-rooted
    // at p, visiting at most depthLimit nodes; with report, the matches met on the way are
    // stored in treeLen/treeDist. The tree works with distances up to kWindowSize - 1.
    void treeInsert(size_t p, bool report, int depthLimit);

    // Equal bytes at buffer indexes p and q, at most maxLen.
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

    const lz::LevelParams lp;

    // The buffer of the current call.
    const uint8_t* data = nullptr;
    size_t historyBegin = 0;
    size_t parseBegin = 0;
    size_t end = 0;
    uint64_t bufBase = 0;
    uint64_t insertedUpTo = 0;  // absolute: next position to enter the tables
    std::vector<uint32_t> head4, head3, head2, chain;
    std::vector<uint32_t> son;  // binary trees: two children per window position
    // Matches found by the last tree search (increasing lengths).
    uint32_t treeLen[300], treeDist[300];
    int treeCount = 0;

private:
    uint64_t nextBase = 2 * uint64_t(kWindowSize);
};
