// The adaptive context model of the PPM blocks, apart from any range coder: it tells
// which context codes the next symbol and with which sub-range, and applies every
// update. The decoder picks states by the decoded count, an encoder by the symbol;
// both then run the same update code, so the two directions cannot drift apart.
#pragma once

#include <stdint.h>

#include "unpack/range_decoder.h"
#include "unpack/unit_allocator.h"

class PpmContextModel {
public:
    static constexpr int kMaxOrder = 64;
    static constexpr uint32_t kBinaryScaleBits = 14;  // one-state probabilities: of 16384

    // Sub-range of the last coded event (symbol or escape); scale is 16384 for the
    // single state of a one-state context.
    uint32_t lowCount = 0;
    uint32_t highCount = 0;
    uint32_t scale = 0;

    // A heap of mb megabytes and a fresh model of the given order (2..64).
    void start(uint32_t mb, int order);
    // Releases the heap: no model until the next start.
    void release();
    // Forgets the model but keeps its heap for a restart of the same size.
    void forget() { curContext = 0; }
    bool exists() const { return curContext != 0; }

    // One symbol: begin() says how curContext codes it (false: damaged model reference).
    enum class Kind { Binary, Frequencies };
    [[nodiscard]] inline bool begin(Kind& kind);

    // A one-state context: the probability of its state on a scale of 16384, then the
    // outcome. binarySymbol() is the symbol a hit stands for.
    inline uint32_t binaryProbability();
    uint8_t binarySymbol() const { return heap.heap[curContext + 2]; }
    inline void binaryOutcome(bool hit);

    // A context with several states, the first coded for this symbol: scale is its
    // freqSum. The choice is a state index, or stateCount for the escape.
    uint32_t firstScale() const;
    int firstIndexOfCount(uint32_t count) const;
    int firstIndexOfSymbol(uint8_t symbol) const;
    [[nodiscard]] bool firstOutcome(int index);

    // After an escape: down to the next context with unmasked states; false on damage.
    [[nodiscard]] bool nextEscapeContext();
    // In that context: prepares scale over the unmasked states (false on damage), then
    // the choice is an index among them, or their number for the escape.
    [[nodiscard]] bool maskedBegin();
    int maskedIndexOfCount(uint32_t count) const;
    int maskedIndexOfSymbol(uint8_t symbol) const;
    void maskedOutcome(int index);

    bool found() const { return hitState != 0; }

    int order() const { return orderLimit; }
    uint32_t heapBytes() const { return heap.heapSize; }
    // Restarts on a full heap since start(); for tests and statistics.
    uint32_t fullHeapRestarts = 0;
    // The found symbol; moves to the next context and updates the model (-1 on damage).
    inline int32_t finishSymbol();

    // The decoder's whole step: one symbol through the model and the range decoder, the
    // same choices and updates as the calls above, in one pass (-1 on damaged data).
    int32_t decodeSymbol(RangeDecoder& coder);
    // Symbols into out until room are written (returns -2), or until the symbol stop
    // was decoded (returns it, unwritten), or damaged data (-1); written counts out.
    int32_t decodeRun(RangeDecoder& coder, uint8_t* out, uint32_t room, int32_t stop,
                      uint32_t& written);

private:
    friend struct PpmModelProbe;  // white-box tests of single rules

    struct Estimator {
        uint16_t sum;
        uint8_t shift;
        uint8_t count;
    };
    struct SymbolState {
        uint8_t symbol;
        uint8_t freq;
        uint32_t successor;
    };
    static constexpr uint32_t kBroken = 0xFFFFFFFF;
    static constexpr uint32_t kBinaryScale = 1u << kBinaryScaleBits;
    static constexpr uint32_t kProbInterval = 128;
    static constexpr uint32_t kPeriodBits = 7;
    static constexpr uint8_t kEscapeEstimate[16] = {25, 14, 9, 7, 5, 5, 4, 4,
                                                    4,  3,  3, 3, 2, 2, 2, 2};

    // Heap layout. A state: symbol (1), freq (1), successor (4). A context (one unit):
    // stateCount (2), freqSum (2) and states (4), or the single state itself at 2,
    // then suffix (4).
    uint8_t* at(uint32_t ref) const { return heap.heap + ref; }
    uint16_t stateCount(uint32_t c) const { return loadLe16(at(c)); }
    void setStateCount(uint32_t c, uint32_t n) { storeLe16(at(c), static_cast<uint16_t>(n)); }
    uint16_t freqSum(uint32_t c) const { return loadLe16(at(c + 2)); }
    void setFreqSum(uint32_t c, uint32_t v) { storeLe16(at(c + 2), static_cast<uint16_t>(v)); }
    uint32_t states(uint32_t c) const { return loadLe32(at(c + 4)); }
    void setStates(uint32_t c, uint32_t s) { storeLe32(at(c + 4), s); }
    uint32_t suffix(uint32_t c) const { return loadLe32(at(c + 8)); }
    void setSuffix(uint32_t c, uint32_t s) { storeLe32(at(c + 8), s); }
    static uint32_t oneState(uint32_t c) { return c + 2; }
    uint8_t& symbol(uint32_t s) const { return *at(s); }
    uint8_t& freq(uint32_t s) const { return *at(s + 1); }
    uint32_t successor(uint32_t s) const { return loadLe32(at(s + 2)); }
    void setSuccessor(uint32_t s, uint32_t v) { storeLe32(at(s + 2), v); }
    SymbolState readState(uint32_t s) const { return {symbol(s), freq(s), successor(s)}; }
    void writeState(uint32_t s, const SymbolState& v);
    void swapStates(uint32_t a, uint32_t b);

    // Reference checks: a context lies above the text and at or below heapEnd; a state
    // block of 2..256 states in the units area. Both keep every access in the heap.
    bool validContext(uint32_t c) const { return c > heap.textPos && c <= heap.heapEnd; }
    bool inHeap(uint32_t c) const { return c != 0 && c <= heap.heapEnd; }
    bool validStates(uint32_t c) const;
    // Index of the state of a context with several states holding symbol; -1 when none.
    int findSymbol(uint32_t c, uint8_t sym) const;

    // decodeSymbol's body, inlined into the loop of decodeRun.
    int32_t decodeOne(RangeDecoder& coder);
    void restartModel();
    void restartOnFullHeap();
    void clearMask();
    void rescale(uint32_t c);
    void updateAfterHit(uint32_t c, uint32_t s);
    void firstHit(uint32_t c, uint32_t s, uint32_t scale0, int index, uint32_t low);
    void firstEscape(uint32_t s, int n, uint32_t low);
    void maskedHit(int index, uint32_t low);
    void maskedEscape();
    int32_t finishUpdate();
    [[nodiscard]] bool updateContexts();
    uint32_t buildSuccessorChain(bool skip, uint32_t p1);

    UnitAllocator heap;
    uint32_t curContext = 0;
    uint32_t topContext = 0;
    uint32_t hitState = 0;
    int maskedCount = 0;
    uint32_t initEscape = 0;
    int orderDrop = 0;
    int orderLimit = 0;
    int32_t successRun = 0;
    int32_t successRunStart = 0;
    uint8_t maskStamp = 0;
    uint32_t prevHit = 0;
    uint32_t highBitFlag = 0;

    // Pending choice of the current step.
    uint16_t* binaryProb = nullptr;
    Estimator* estimator = nullptr;
    uint32_t unmasked[256] = {};
    int unmaskedCount = 0;
    uint32_t unmaskedSum = 0;

    uint8_t symbolMask[256] = {};
    uint16_t oneStateProb[128][64] = {};
    Estimator escapeEstimators[25][16] = {};
    Estimator fixedEstimator = {};
    uint8_t statsCountClass[256] = {};
    uint8_t suffixCountClass[256] = {};
    uint8_t highBitTable[256] = {};
};

// The steps of every symbol, inline for both directions.
inline bool PpmContextModel::begin(Kind& kind) {
    const uint32_t c = curContext;
    if (!validContext(c)) return false;
    if (stateCount(c) != 1) {
        kind = Kind::Frequencies;
        return validStates(c);
    }
    // The single state's probability looks at the previous symbol and the suffix.
    kind = Kind::Binary;
    const uint32_t sfx = suffix(c);
    if (hitState == 0 || !inHeap(sfx)) return false;
    const uint32_t sn = stateCount(sfx);
    const uint32_t f = freq(oneState(c));
    return sn >= 1 && sn <= 256 && f >= 1 && f <= 128;
}

inline uint32_t PpmContextModel::binaryProbability() {
    const uint32_t c = curContext;
    const uint32_t s = oneState(c);
    highBitFlag = highBitTable[symbol(hitState)];
    const uint32_t j = prevHit + suffixCountClass[stateCount(suffix(c)) - 1] + highBitFlag +
                       2 * highBitTable[symbol(s)] + (successRun < 0 ? 32 : 0);
    binaryProb = &oneStateProb[freq(s) - 1][j];
    return *binaryProb;
}

inline void PpmContextModel::binaryOutcome(bool hit) {
    const uint32_t s = oneState(curContext);
    uint32_t p = *binaryProb;
    scale = kBinaryScale;
    if (hit) {
        hitState = s;
        if (freq(s) < 128) freq(s)++;
        lowCount = 0;
        highCount = p;
        p = p + kProbInterval - ((p + 32) >> kPeriodBits);
        prevHit = 1;
        successRun++;
    } else {
        lowCount = p;
        p = p - ((p + 32) >> kPeriodBits);
        highCount = kBinaryScale;
        initEscape = kEscapeEstimate[(p & 0xFFFF) >> 10];
        maskedCount = 1;
        symbolMask[symbol(s)] = maskStamp;
        prevHit = 0;
        hitState = 0;
    }
    *binaryProb = static_cast<uint16_t>(p);
}

inline int32_t PpmContextModel::finishSymbol() {
    const uint32_t succ = successor(hitState);
    if (orderDrop == 0 && succ > heap.textPos) {
        const int32_t sym = symbol(hitState);
        curContext = topContext = succ;
        return sym;
    }
    return finishUpdate();
}
