#include "unpack/ppm_context_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Builds single contexts in a fresh model's heap and runs one rule on them.
struct PpmModelProbe {
    PpmContextModel m;
    PpmModelProbe() { m.start(1, 4); }

    // A context with the given states (symbol, freq) and freqSum; hit = index of hitState.
    uint32_t context(const std::vector<std::pair<char, int>>& states, uint32_t freqSum, int hit) {
        const uint32_t c = m.heap.takeContextUnit();
        const uint32_t n = static_cast<uint32_t>(states.size());
        const uint32_t block = m.heap.takeUnits(UnitAllocator::classOf((n + 1) / 2));
        m.setStateCount(c, n);
        m.setFreqSum(c, freqSum);
        m.setStates(c, block);
        m.setSuffix(c, 0);
        for (uint32_t i = 0; i < n; i++) {
            m.writeState(block + 6 * i, {static_cast<uint8_t>(states[i].first),
                                         static_cast<uint8_t>(states[i].second), 1000 + i});
        }
        m.hitState = block + 6 * static_cast<uint32_t>(hit);
        return c;
    }
    void rescale(uint32_t c, int orderDrop) {
        m.orderDrop = orderDrop;
        m.rescale(c);
    }
    uint32_t freqSum(uint32_t c) const { return m.freqSum(c); }
    uint32_t stateCount(uint32_t c) const { return m.stateCount(c); }
    uint32_t states(uint32_t c) const { return m.states(c); }
    uint32_t hitState() const { return m.hitState; }
    uint32_t successor(uint32_t s) const { return m.successor(s); }
    uint32_t freeHead(int cls) const { return m.heap.freeHead(cls); }

    // "symbol:freq ..." of a context's states.
    std::string dump(uint32_t c) {
        std::string out;
        const uint32_t n = m.stateCount(c);
        const uint32_t s = n == 1 ? PpmContextModel::oneState(c) : m.states(c);
        for (uint32_t i = 0; i < n; i++) {
            if (!out.empty()) out += ' ';
            out += static_cast<char>(m.symbol(s + 6 * i));
            out += ':' + std::to_string(m.freq(s + 6 * i));
        }
        return out;
    }
};

TEST(PpmContextModel, RescaleHalvesSortsAndDropsZeros) {
    struct Case {
        const char* what;
        std::vector<std::pair<char, int>> states;
        uint32_t freqSum;
        int hit;
        int orderDrop;
        const char* after;
        uint32_t freqSumAfter;
    };
    const Case kCases[] = {
        // b moves to the front and gets 4 more (129); esc = 163 - 129 = 34. Halved without
        // the adder: 64, 5, 1, 0; esc 34 - 10 - 3 - 1 + 1 dropped state = 21, half kept: 11.
        {"drop", {{'a', 10}, {'b', 125}, {'c', 3}, {'d', 1}}, 159, 1, 0, "b:64 a:5 c:1", 70 + 11},
        // With the adder: 66, 20, 5, 6; z passes y (5 < 6) but not x; esc 75 - 61 = 14 -> 7.
        {"insert",
         {{'x', 40}, {'y', 9}, {'z', 12}, {'w', 127}},
         202,
         3,
         1,
         "w:66 x:20 z:6 y:5",
         97 + 7},
        // r (9 -> 4) passes both 1s and stops behind h; equal freqs keep their order.
        {"passes",
         {{'h', 125}, {'p', 3}, {'q', 3}, {'r', 9}, {'s', 2}},
         150,
         0,
         0,
         "h:64 r:4 p:1 q:1 s:1",
         71 + 4},
    };
    for (const Case& c : kCases) {
        PpmModelProbe probe;
        const uint32_t ctx = probe.context(c.states, c.freqSum, c.hit);
        probe.rescale(ctx, c.orderDrop);
        EXPECT_EQ(probe.dump(ctx), c.after) << c.what;
        EXPECT_EQ(probe.freqSum(ctx), c.freqSumAfter) << c.what;
        EXPECT_EQ(probe.hitState(), probe.states(ctx)) << c.what;
    }
}

TEST(PpmContextModel, RescaleToOneStateAndShrink) {
    {
        // 129 -> 64, the others halve to 0: esc = 134 - 129 - 2 + 2 = 5; the single state
        // then halves with esc: 64 -> 32 (esc 2) -> 16 (esc 1).
        PpmModelProbe probe;
        const uint32_t ctx = probe.context({{'h', 125}, {'a', 1}, {'b', 1}}, 130, 0);
        const uint32_t block = probe.states(ctx);
        probe.rescale(ctx, 0);
        EXPECT_EQ(probe.stateCount(ctx), 1);
        EXPECT_EQ(probe.dump(ctx), "h:16");
        EXPECT_EQ(probe.hitState(), ctx + 2);
        EXPECT_EQ(probe.successor(ctx + 2), 1000u);
        EXPECT_EQ(probe.freeHead(1), block);  // its 2 units are free
    }
    {
        // 5 states (3 units) lose 2: 2 units are kept in place, the third becomes free.
        PpmModelProbe probe;
        const uint32_t ctx =
            probe.context({{'h', 125}, {'a', 6}, {'b', 5}, {'c', 1}, {'d', 1}}, 150, 0);
        const uint32_t block = probe.states(ctx);
        probe.rescale(ctx, 0);
        EXPECT_EQ(probe.dump(ctx), "h:64 a:3 b:2");
        EXPECT_EQ(probe.states(ctx), block);
        EXPECT_EQ(probe.freeHead(0), block + 24);
    }
}
