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
    uint32_t suffix(uint32_t c) const { return m.suffix(c); }
    uint32_t stateCount(uint32_t c) const { return m.stateCount(c); }
    uint32_t states(uint32_t c) const { return m.states(c); }
    uint32_t hitState() const { return m.hitState; }
    uint32_t successor(uint32_t s) const { return m.successor(s); }
    uint32_t freeHead(int cls) const { return m.heap.freeHead(cls); }

    // The current context (the root in a fresh model) and the root's state of a symbol.
    uint32_t root() const { return m.curContext; }
    uint32_t rootState(uint8_t sym) const {
        return m.states(root()) + 6 * static_cast<uint32_t>(m.findSymbol(root(), sym));
    }
    PpmContextModel& model() { return m; }
    uint32_t unitsStart() const { return m.heap.unitsStart; }
    uint32_t heapEnd() const { return m.heap.heapEnd; }
    void setStates(uint32_t c, uint32_t s) { m.setStates(c, s); }
    void setStateCount(uint32_t c, uint32_t n) { m.setStateCount(c, n); }
    void setFreqSum(uint32_t c, uint32_t v) { m.setFreqSum(c, v); }
    void setSuffix(uint32_t c, uint32_t v) { m.setSuffix(c, v); }
    void setFreq(uint32_t s, uint8_t f) { m.freq(s) = f; }
    void setSuccessor(uint32_t s, uint32_t v) { m.setSuccessor(s, v); }
    // Makes c the current context with hitState its state at index hit.
    void enter(uint32_t c, int hit, int orderDrop) {
        m.curContext = m.topContext = c;
        m.hitState = m.states(c) + 6 * static_cast<uint32_t>(hit);
        m.orderDrop = orderDrop;
    }
    // Text bytes below the units area.
    void text(const char* bytes) {
        for (; *bytes != 0; bytes++) m.heap.heap[m.heap.textPos++] = static_cast<uint8_t>(*bytes);
    }
    // Escapes of maskedCount states into c; true when the estimator taken is row/column.
    bool maskedUses(uint32_t c, int maskedCount, int row, int column) {
        m.curContext = c;
        m.maskedCount = maskedCount;
        m.highBitFlag = 0;
        if (!m.maskedBegin()) return false;
        return m.estimator == &m.escapeEstimators[row][column];
    }
    void mask(uint8_t sym) { m.symbolMask[sym] = m.maskStamp; }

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

// Damaged model references end the decoding instead of reading outside the heap.
TEST(PpmContextModel, BadStateBlocksAreDamage) {
    struct Case {
        const char* what;
        int32_t statesDelta;  // from the root's block; 0 keeps it
        uint32_t stateCount;
        bool ok;
    };
    const Case kCases[] = {
        {"root as it is", 0, 256, true},
        {"below the units area", -1, 256, false},
        {"above the heap end", 1, 256, false},
        {"more than 256 states", 0, 257, false},
        {"no states", 0, 0, false},
    };
    for (const Case& c : kCases) {
        PpmModelProbe probe;
        const uint32_t root = probe.root();
        if (c.statesDelta < 0) probe.setStates(root, probe.unitsStart() - 6);
        if (c.statesDelta > 0) probe.setStates(root, probe.heapEnd() + 6);
        probe.setStateCount(root, c.stateCount);
        PpmContextModel::Kind kind;
        EXPECT_EQ(probe.model().begin(kind), c.ok) << c.what;
    }
}

TEST(PpmContextModel, SymbolMissingFromTheSuffixIsDamage) {
    // c holds 'a' and 'b' below the root; the root has lost 'a' (only symbols 0..9).
    PpmModelProbe probe;
    const uint32_t c = probe.context({{'a', 3}, {'b', 2}}, 10, 0);
    probe.setSuffix(c, probe.root());
    probe.setStateCount(probe.root(), 10);
    probe.enter(c, 0, 1);
    probe.setSuccessor(probe.states(c), 0);
    EXPECT_EQ(probe.model().finishSymbol(), -1);
}

TEST(PpmContextModel, ZeroDivisorInTheSuccessorChainIsDamage) {
    // The found 'a' of a context below the root has the text position of 'x' as successor;
    // the root's 'a' leads there too, so a context for 'x' is made, whose freq divides by
    // s0 = freqSum - stateCount - (freq of 'x' - 1) of the root: 256 + 2 - 256 - 2 = 0 (the
    // root's freqSum grows by 2 for 'a' first).
    const uint32_t up = 1;
    // The context below the root, entered with its 'a' found; the root's freqSum given.
    auto prepare = [up](PpmModelProbe& probe, uint32_t rootSum) {
        probe.text("qx");
        const uint32_t c = probe.context({{'a', 3}, {'b', 2}}, 10, 0);
        probe.setSuffix(c, probe.root());
        probe.setSuccessor(probe.states(c), up);
        probe.setSuccessor(probe.rootState('a'), up);
        probe.setFreq(probe.rootState('x'), 3);
        probe.setFreqSum(probe.root(), rootSum);
        probe.enter(c, 0, 0);
        return c;
    };
    PpmModelProbe probe;
    prepare(probe, 256);
    EXPECT_EQ(probe.model().finishSymbol(), -1);

    // With s0 = 1 the same chain is built: a one-state context for 'x' below c's 'a'.
    PpmModelProbe ok;
    const uint32_t c2 = prepare(ok, 257);
    const uint32_t root = ok.suffix(c2);
    EXPECT_EQ(ok.model().finishSymbol(), 'a');
    // The new current context: 'x' with freq 1 + (2 * 2 + 3 * 1 - 1) / (2 * 1) = 4, its
    // successor the text behind 'x', its suffix the root, reached from both 'a' states.
    const uint32_t made = ok.root();
    EXPECT_EQ(ok.stateCount(made), 1u);
    EXPECT_EQ(ok.dump(made), "x:4");
    EXPECT_EQ(ok.successor(made + 2), up + 1);
    EXPECT_EQ(ok.suffix(made), root);
    EXPECT_EQ(ok.successor(ok.states(c2)), made);
}

TEST(PpmContextModel, MaskedEstimatorComparesSuffixSizesSigned) {
    // x has 3 states, one masked (d = 2). Its suffix has 1 state: 1 - 3 = -2, and d < -2 is
    // false, so column 0; a suffix of 6 states gives 6 - 3 = 3 > 2, column 1. Row: the
    // class of d - 1 = 1.
    struct Case {
        uint32_t suffixStates;
        int column;
    };
    for (const Case& c : {Case{1, 0}, Case{6, 1}, Case{5, 0}}) {
        PpmModelProbe probe;
        const uint32_t sfx = probe.context({{'a', 1}, {'b', 1}}, 10, 0);
        probe.setStateCount(sfx, c.suffixStates);
        const uint32_t x = probe.context({{'a', 5}, {'b', 5}, {'c', 5}}, 100, 0);
        probe.setSuffix(x, sfx);
        probe.mask('c');
        EXPECT_TRUE(probe.maskedUses(x, 1, 1, c.column)) << c.suffixStates;
    }
}
