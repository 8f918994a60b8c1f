// Optimal parsing (-m4, -m5): shortest paths over the positions of pieces of up to kChunk
// bytes, with adaptive prices and the decoder state (old distances, last length) carried
// along every path.
//
// The state changes the price of what follows: the repeat code copies the last copy again
// for a bit or two. So a path that is dearer at some position can win a few copies later
// (a 5-byte copy where a cheaper path copied 2 bytes, which each repeat then copies
// again), and keeping only the cheapest path per position would lose it for good. Every
// position keeps the cheapest path for each of up to LevelParams::states different pairs
// (last distance, last length).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <utility>
#include <vector>

#include "pack/lz_codes.h"
#include "pack/lz_decoder_state.h"

class LzMatchFinder;
class LzParseOutput;
class LzPrices;

class LzOptimalParser {
public:
    LzOptimalParser(LzMatchFinder& finder, LzPrices& costs, LzParseOutput& out);

    // Parses the finder's buffer from `from` to its end; no copy crosses a barrier.
    void parse(size_t from, const std::vector<size_t>& barriers);

private:
    static constexpr uint32_t kChunk = 4096;
    static constexpr int kMaxStates = 4;
    // What the parse compares when it reaches a position: each path's cost and its key,
    // the decoder's last distance and last length (rep0 << 32 | lastLen), which tell the
    // paths apart. One cache line per position.
    struct alignas(64) OptNode {
        int32_t count;
        int32_t cost[kMaxStates];
        uint64_t key[kMaxStates];
    };
    // A path's last step; the full decoder state after it is worked out once when the
    // parse reaches the position.
    struct OptStep {
        uint32_t prev;  // position the step starts from
        uint32_t dist;
        uint16_t len;      // 0 = literal
        uint8_t prevPath;  // the path there
    };

    // Prices of the parts of a copy that do not depend on its distance, per piece.
    void priceParts();
    // The cheapest path of n positions from buffer index p; returns where it ends (n, or
    // earlier where a long copy ends the piece).
    uint32_t parsePiece(size_t p, uint32_t n);
    // The decoder states of node i's paths; returns the cheapest path.
    int deriveStates(uint32_t i);
    // Copies from the old distances of every path of node i.
    void relaxOldDistances(uint32_t i, size_t pos, uint32_t limit, size_t maxBack);
    // Copies at new distances from path `best` of node i: the short pair, the 3-byte hash
    // and the tree (which enters pos).
    void relaxNewDistances(uint32_t i, int best, size_t pos, uint32_t limit, size_t maxBack);
    // A step of len bytes (0: a literal) from path s of node i.
    void relax(uint32_t i, int s, uint32_t len, uint32_t d, int32_t cost);
    // Lengths lo..hi at a distance found by the match finder, from path s, whose old
    // distances do not include d (those are priced by relaxOldDistances).
    void relaxNew(uint32_t i, int s, uint32_t lo, uint32_t hi, uint32_t d);
    // Back from the cheapest path at the end, then replay into the output (which re-derives
    // each code from the same states) and count the symbols for the prices.
    void emitPath(size_t p, uint32_t stop);

    LzMatchFinder& mf;
    LzPrices& prices;
    LzParseOutput& output;
    int maxStates;

    std::vector<OptNode> nodes;  // one per position of the piece
    std::vector<OptStep> steps;  // kMaxStates per position
    std::vector<LzDecoderState> states;
    std::vector<std::pair<uint32_t, int>> path;
    uint32_t reach = 0;  // longest codable copy from the current position
    int32_t repHead[4], repeatPrice, repLen[lz::kMaxMatch + 1], longLen[256];
};
