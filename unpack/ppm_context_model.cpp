// Update rules of the PPM context model: they must follow the encoder's model bit for
// bit, so every constant and tie-break here is part of the stream format.
#include "unpack/ppm_context_model.h"

#include <string.h>

#include "base/inline.h"

namespace {
// Ceiling for a state's freq. A hit that pushes a freq past it rescales the whole context. The
// same constant also sets the gates in updateContexts: 31 for updating the suffix, 115 for its +2
// step, and 120 as the cap when a one-state context splits.
constexpr uint32_t kMaxFreq = 124;
// Eight starting values, picked by k, the column of oneStateProb modulo 8. Each is divided by the
// row number plus 2, so rows further down start closer to kBinaryScale.
constexpr uint16_t kInitialEscape[8] = {15581, 7999, 22975, 18675, 25761, 23228, 26162, 24657};
// A hint only: the address need not be valid.
inline void prefetch(const uint8_t* p) {
#if defined(__GNUC__)
    // Only a cache hint: whether or not the line is loaded, no decoded value changes.
    __builtin_prefetch(p);
#else
    (void)p;
#endif
}
// Steps along a suffix chain in one update or escape; a sane chain is at most 65 long.
constexpr int kMaxChainSteps = 4 * PpmContextModel::kMaxOrder;
}  // namespace

// Must run before any decoding. It sizes the heap from mb, builds the fresh model, then fills the
// class tables. A restart leaves those tables alone, so they are set only here.
void PpmContextModel::start(uint32_t mb, int order) {
    heap.setHeapSize(mb);
    fullHeapRestarts = 0;
    maskStamp = 1;
    orderLimit = order;
    restartModel();
    // Maps a count to a class: 0 gives 0, 1 gives 2, 2 to 10 give 4, 11 and above give 6.
    suffixCountClass[0] = 0;
    suffixCountClass[1] = 2;
    for (int i = 2; i < 11; i++) suffixCountClass[i] = 4;
    for (int i = 11; i < 256; i++) suffixCountClass[i] = 6;
    for (int i = 0; i < 3; i++) statsCountClass[i] = static_cast<uint8_t>(i);
    // After 0, 1 and 2 map to themselves, the values come in runs of length 1, 2, 3 and so on:
    // index 3 gives 3, indices 4 and 5 give 4, indices 6 to 8 give 5. The last run, 234 to 255,
    // gives 24, so maskedBegin's row index stays inside the 25 estimator rows.
    for (int i = 3, v = 3, left = 1, run = 1; i < 256; i++) {
        statsCountClass[i] = static_cast<uint8_t>(v);
        if (--left == 0) {
            left = ++run;
            v++;
        }
    }
    // Gives 8 for a previous symbol of 0x40 or above. maskedBegin adds it to its three 0/1, 0/2
    // and 0/4 bits, so the estimator column j spans 0 to 15.
    for (int i = 0; i < 256; i++) highBitTable[i] = i < 0x40 ? 0 : 8;
    // With shift already at kPeriodBits, maskedHit never adapts this estimator. maskedBegin uses
    // an escape freq of 1 with it in every case.
    fixedEstimator.shift = kPeriodBits;
}

// Zero serves as the "no context" reference elsewhere, so the cleared references cannot point into
// the freed heap.
void PpmContextModel::release() {
    heap.releaseHeap();
    curContext = topContext = hitState = 0;
}

void PpmContextModel::restartModel() {
    memset(symbolMask, 0, sizeof(symbolMask));
    heap.resetHeap();
    // The start value of the success run is one below minus the order limit, capped at 12. For
    // example, order 6 gives -7 and any order of 12 or more gives -13.
    successRunStart = -(orderLimit < 12 ? orderLimit : 12) - 1;
    const uint32_t root = heap.takeContextUnit();
    curContext = topContext = root;
    // A suffix of 0 marks the root. Every suffix walk in updateContexts and buildSuccessorChain
    // stops there.
    setSuffix(root, 0);
    // orderDrop counts the steps below the top order. nextEscapeContext raises it, updateContexts
    // lowers it, and it is 0 only at the top order.
    orderDrop = orderLimit;
    setStateCount(root, 256);
    // The 256 states each have freq 1, which sums to 256. The extra 1 is the share above the state
    // freqs.
    setFreqSum(root, 257);
    // States take 6 bytes, two to a unit, so a block of n states needs (n+1)>>1 units, the same
    // sizing rescale uses. That makes 128 units for the 256 root states.
    const uint32_t block = heap.takeUnits(UnitAllocator::classOf(128));
    setStates(root, block);
    // A state is 6 bytes: the symbol, its freq, and a 4-byte successor. Here every byte value gets
    // freq 1 and no successor.
    for (uint32_t i = 0; i < 256; i++) writeState(block + 6 * i, {static_cast<uint8_t>(i), 1, 0});
    // hitState must be nonzero before the first symbol, because firstEscape reads the previous
    // found symbol through it.
    hitState = block;
    successRun = successRunStart;
    prevHit = 0;
    // Within one row of the 128-by-64 table, each group of eight columns repeats the same eight
    // values.
    for (int i = 0; i < 128; i++) {
        for (int k = 0; k < 8; k++) {
            for (int m = 0; m < 64; m += 8) {
                oneStateProb[i][k + m] =
                    static_cast<uint16_t>(kBinaryScale - kInitialEscape[k] / (i + 2));
            }
        }
    }
    for (int i = 0; i < 25; i++) {
        // The cast matches the sum field, which starts at 40*i+80: 80 in row 0 and 1040 in row 24.
        for (Estimator& e : escapeEstimators[i]) e = {static_cast<uint16_t>(40 * i + 80), 3, 4};
    }
}

void PpmContextModel::restartOnFullHeap() {
    // Only counted here. The restart itself is the same one start performs.
    fullHeapRestarts++;
    restartModel();
    maskStamp = 0;  // finishSymbol clears the mask before the next symbol
}

void PpmContextModel::clearMask() {
    // Stamp 1 against an all-zero mask means no symbol is masked.
    maskStamp = 1;
    memset(symbolMask, 0, sizeof(symbolMask));
}

void PpmContextModel::writeState(uint32_t s, const SymbolState& v) {
    symbol(s) = v.symbol;
    freq(s) = v.freq;
    setSuccessor(s, v.successor);
}

void PpmContextModel::swapStates(uint32_t a, uint32_t b) {
    uint8_t t[6];
    memcpy(t, at(a), 6);
    memmove(at(a), at(b), 6);
    memcpy(at(b), t, 6);
}

// A one-state context has a count of 1 and keeps its state inline, so it fails this test. Callers
// branch on stateCount first.
bool PpmContextModel::validStates(uint32_t c) const {
    const uint32_t n = stateCount(c);
    const uint32_t s = states(c);
    return n >= 2 && n <= 256 && s >= heap.unitsStart && s <= heap.heapEnd;
}

// A linear scan over the 6-byte records; returns -1 when the symbol is absent.
int PpmContextModel::findSymbol(uint32_t c, uint8_t sym) const {
    const uint8_t* p = at(states(c));
    const int n = stateCount(c);
    for (int i = 0; i < n; i++, p += 6) {
        if (p[0] == sym) return i;
    }
    return -1;
}

uint32_t PpmContextModel::firstScale() const { return freqSum(curContext); }

// Returns the index whose cumulative interval holds count, or n for the escape. For example, with
// freqs 5 and 3, count 6 passes bound 5 and falls below 8, so the result is 1.
int PpmContextModel::firstIndexOfCount(uint32_t count) const {
    const uint8_t* p = at(states(curContext));
    const int n = stateCount(curContext);
    uint32_t hi = 0;
    for (int i = 0; i < n; i++, p += 6) {
        hi += p[1];
        if (count < hi) return i;
    }
    return n;
}

// An absent symbol maps to n, the index that firstOutcome treats as the escape.
int PpmContextModel::firstIndexOfSymbol(uint8_t sym) const {
    const int i = findSymbol(curContext, sym);
    return i >= 0 ? i : stateCount(curContext);
}

// Applies the index a caller decoded against firstScale. Index 0 updates without a scan. Any other
// index needs a nonzero hitState, because firstEscape reads the previous symbol through it.
bool PpmContextModel::firstOutcome(int index) {
    const uint32_t c = curContext;
    const uint32_t s = states(c);
    if (index == 0) {
        firstHit(c, s, freqSum(c), 0, 0);
        return true;
    }
    if (hitState == 0) return false;
    const int n = stateCount(c);
    uint32_t low = 0;
    // low sums the freqs before index, which is the bottom of its coding interval.
    for (int i = 0; i < index; i++) low += freq(s + 6 * i);
    if (index < n) {
        firstHit(c, s, freqSum(c), index, low);
    } else {
        firstEscape(s, n, low);
    }
    return true;
}

// State index of a first context was coded; low is the sum of the freqs before it.
inline void PpmContextModel::firstHit(uint32_t c, uint32_t s, uint32_t scale0, int index,
                                      uint32_t low) {
    scale = scale0;
    if (index == 0) {
        const uint32_t hi = freq(s);
        highCount = hi;
        // prevHit is set when the first state holds more than half the scale. For example, freq 10
        // against scale 15 gives 20 > 15, so prevHit is 1.
        prevHit = 2 * hi > scale0 ? 1 : 0;
        successRun += static_cast<int32_t>(prevHit);
        freq(s) = static_cast<uint8_t>(hi + 4);
        setFreqSum(c, scale0 + 4);
        hitState = s;
        // rescale checks hitState and moves it to the front, so hitState must already be set.
        if (hi + 4 > kMaxFreq) rescale(c);
        lowCount = 0;
        return;
    }
    prevHit = 0;
    // Each state is 6 bytes, so index i sits at s + 6*i.
    const uint32_t p = s + 6 * static_cast<uint32_t>(index);
    lowCount = low;
    highCount = low + freq(p);
    updateAfterHit(c, p);
}

// The escape from a first context of n states whose freqs sum to low; scale is set.
inline void PpmContextModel::firstEscape(uint32_t s, int n, uint32_t low) {
    // The escape takes the interval from low up to freqSum. hitState still names the previous
    // found state here, so highBitFlag comes from that symbol before hitState is cleared.
    scale = freqSum(curContext);
    prevHit = 0;
    highBitFlag = highBitTable[symbol(hitState)];
    lowCount = low;
    highCount = scale;
    // Every symbol of this context is masked, because lower contexts must exclude them.
    for (int i = 0; i < n; i++) symbolMask[symbol(s + 6 * i)] = maskStamp;
    maskedCount = n;
    // Zero signals the escape: decodeOne keeps walking suffixes until a masked hit sets it again.
    hitState = 0;
}

// A state after the first one was found in a first context.
void PpmContextModel::updateAfterHit(uint32_t c, uint32_t p) {
    // A hit moves the state at most one place toward the front. After a swap, the moved state at p
    // - 6 is the one checked against kMaxFreq.
    hitState = p;
    freq(p) += 4;
    setFreqSum(c, freqSum(c) + 4);
    if (freq(p) > freq(p - 6)) {
        swapStates(p, p - 6);
        hitState = p - 6;
        if (freq(p - 6) > kMaxFreq) rescale(c);
    }
}

// Each step lowers the order, so orderDrop rises by one. A suffix with exactly maskedCount states
// holds only masked symbols and is skipped. Leaving the heap, or passing kMaxChainSteps, returns
// false.
bool PpmContextModel::nextEscapeContext() {
    for (int steps = 0; steps < kMaxChainSteps; steps++) {
        orderDrop++;
        curContext = suffix(curContext);
        if (!validContext(curContext)) return false;
        if (stateCount(curContext) != maskedCount) return true;
    }
    return false;
}

bool PpmContextModel::maskedBegin() {
    const uint32_t c = curContext;
    const int n = stateCount(c);
    const int m = maskedCount;
    const int d = n - m;
    // d is the number of unmasked states. A context with none, or with bad state data, ends
    // decoding.
    if (d <= 0 || !validStates(c)) return false;
    uint32_t escFreq;
    if (n == 256) {
        estimator = &fixedEstimator;
        escFreq = 1;
    } else {
        const uint32_t sfx = suffix(c);
        if (!inHeap(sfx)) return false;
        // Example: d=3, n=5, a suffix with 10 states, freqSum 40, m=2 and highBitFlag 0. Then 3<5
        // adds 1, 40<55 adds 2, 2>3 adds nothing, so j=3 and the row is statsCountClass[2]=2.
        const int j = (d < static_cast<int>(stateCount(sfx)) - n ? 1 : 0) +
                      (freqSum(c) < 11 * n ? 2 : 0) + (m > d ? 4 : 0) +
                      static_cast<int>(highBitFlag);
        estimator = &escapeEstimators[statsCountClass[d - 1]][j];
        // The escape freq is sum>>shift, and sum gives that amount back. For example, sum 96 with
        // shift 3 gives escFreq 12 and leaves 84. A result of 0 becomes 1, so the escape never has
        // an empty interval.
        const uint32_t r = estimator->sum >> estimator->shift;
        estimator->sum = static_cast<uint16_t>(estimator->sum - r);
        escFreq = r != 0 ? r : 1;
    }
    // The hot scan, without branches on the mask: every state is written to the list and
    // only an unmasked one advances it. A sane model has exactly d unmasked states; with
    // more (damaged data only) the first d are taken, as the escape counted them.
    const uint32_t base = states(c);
    const uint8_t* p = at(base);
    const uint8_t stamp = maskStamp;
    uint32_t hi = 0;
    int k = 0;
    const uint8_t* const end = p + 6 * n;
    for (uint32_t ref = base; p != end; p += 6, ref += 6) {
        // Arithmetic, not conditions: the compiler would branch on a mask that is as good
        // as random.
        const uint32_t keep = symbolMask[p[0]] != stamp ? 1 : 0;
        unmasked[k] = ref;
        hi += p[1] & (0u - keep);
        k += static_cast<int>(keep);
    }
    // Fewer unmasked states than the escape counted cannot be coded.
    if (k < d) return false;
    if (k > d) {
        hi = 0;
        k = 0;
        p = at(base);
        for (int i = 0; k < d; i++, p += 6) {
            if (symbolMask[p[0]] != stamp) {
                unmasked[k++] = base + 6 * static_cast<uint32_t>(i);
                hi += p[1];
            }
        }
    }
    unmaskedCount = d;
    unmaskedSum = hi;
    // Unmasked states fill the interval from 0 to hi. The escape takes the interval from hi up to
    // scale.
    scale = escFreq + hi;
    return true;
}

int PpmContextModel::maskedIndexOfCount(uint32_t count) const {
    // Any count from unmaskedSum up is the escape. Below it, the loop must stop, because the
    // running sum reaches unmaskedSum.
    if (count >= unmaskedSum) return unmaskedCount;
    uint32_t hi = 0;
    for (int i = 0;; i++) {
        hi += freq(unmasked[i]);
        if (hi > count) return i;
    }
}

int PpmContextModel::maskedIndexOfSymbol(uint8_t sym) const {
    for (int i = 0; i < unmaskedCount; i++) {
        if (symbol(unmasked[i]) == sym) return i;
    }
    return unmaskedCount;
}

void PpmContextModel::maskedOutcome(int index) {
    if (index < unmaskedCount) {
        uint32_t low = 0;
        // low sums the unmasked freqs before index, the same order maskedIndexOfCount scans.
        for (int i = 0; i < index; i++) low += freq(unmasked[i]);
        maskedHit(index, low);
    } else {
        maskedEscape();
    }
}

// Unmasked state index was coded; low is the sum of the unmasked freqs before it.
inline void PpmContextModel::maskedHit(int index, uint32_t low) {
    const uint32_t c = curContext;
    Estimator& e = *estimator;
    const uint32_t p = unmasked[index];
    lowCount = low;
    highCount = low + freq(p);
    // Until shift reaches kPeriodBits, the estimator doubles its sum and period together when
    // count runs out. For example, at shift 3 the sum doubles, count becomes 24 and shift becomes
    // 4. sum>>shift is unchanged, but later adjustments weigh half as much.
    if (e.shift < kPeriodBits && --e.count == 0) {
        e.sum = static_cast<uint16_t>(e.sum * 2);
        e.count = static_cast<uint8_t>(3 << e.shift);
        e.shift++;
    }
    hitState = p;
    freq(p) += 4;
    setFreqSum(c, freqSum(c) + 4);
    if (freq(p) > kMaxFreq) rescale(c);
    // Raising the stamp unmasks every symbol at once without clearing the array. When it wraps to
    // 0, finishUpdate clears the mask.
    maskStamp++;
    successRun = successRunStart;
}

inline void PpmContextModel::maskedEscape() {
    lowCount = unmaskedSum;
    highCount = scale;
    for (int i = 0; i < unmaskedCount; i++) symbolMask[symbol(unmasked[i])] = maskStamp;
    // Adding the scale back raises future escape freqs from this estimator.
    estimator->sum = static_cast<uint16_t>(estimator->sum + scale);
    // The next suffix must have more states than this one to hold any unmasked symbol.
    maskedCount = stateCount(curContext);
}

void PpmContextModel::rescale(uint32_t c) {
    const int oldN = stateCount(c);
    const uint32_t s = states(c);
    // Moves the found state to the front by adjacent swaps, so the rest keep their order.
    for (uint32_t p = hitState; p != s; p -= 6) swapStates(p, p - 6);
    freq(s) += 4;
    setFreqSum(c, freqSum(c) + 4);
    // esc is the share of freqSum above the state freqs.
    int esc = freqSum(c) - freq(s);
    const int adder = orderDrop != 0 ? 1 : 0;
    // Halving rounds up below the top order and down at it. For example, 7 becomes 4 or 3, and 1
    // becomes 1 or 0.
    freq(s) = static_cast<uint8_t>((freq(s) + adder) >> 1);
    uint32_t sum = freq(s);
    for (int i = 1; i < oldN; i++) {
        const uint32_t p = s + 6 * i;
        esc -= freq(p);
        freq(p) = static_cast<uint8_t>((freq(p) + adder) >> 1);
        sum += freq(p);
        // Halving can break the descending order, so an insertion step restores it.
        if (freq(p) > freq(p - 6)) {
            // Insertion: behind the first earlier state with an equal or greater freq.
            const SymbolState t = readState(p);
            uint32_t q = p;
            do {
                memmove(at(q), at(q - 6), 6);
                q -= 6;
            } while (q != s && t.freq > freq(q - 6));
            writeState(q, t);
        }
    }
    setFreqSum(c, sum);
    int n = oldN;
    // The front state had 4 added before halving, so its freq is at least 2 and the loop stops
    // before it. Only trailing zero states are dropped, and each adds 1 to esc.
    if (freq(s + 6 * (n - 1)) == 0) {
        int zeros = 0;
        do {
            zeros++;
        } while (freq(s + 6 * (n - 1 - zeros)) == 0);
        esc += zeros;
        n -= zeros;
        setStateCount(c, n);
        // With one state left, the context stores it inline. The freq is halved, rounding up,
        // until esc is 1 or less, and the states block is freed.
        if (n == 1) {
            SymbolState t = readState(s);
            do {
                t.freq = static_cast<uint8_t>(t.freq - (t.freq >> 1));
                esc >>= 1;
            } while (esc > 1);
            heap.releaseBlock(s, (oldN + 1) >> 1);
            writeState(oneState(c), t);
            hitState = oneState(c);
            return;
        }
    }
    // Halves the escape share, rounding up.
    esc -= esc >> 1;
    setFreqSum(c, freqSum(c) + esc);
    const uint32_t n0 = (oldN + 1) >> 1;
    const uint32_t n1 = (n + 1) >> 1;
    // The block shrinks only when its unit count drops. For example, 5 states need 3 units but 4
    // states need 2.
    if (n0 != n1) setStates(c, heap.shrinkBlock(s, n0, n1));
    hitState = states(c);
}

// Returns the found symbol, or -1 when the model turns out damaged.
int32_t PpmContextModel::finishUpdate() {
    const int32_t sym = symbol(hitState);
    if (!updateContexts()) return -1;
    if (maskStamp == 0) clearMask();
    return sym;
}

bool PpmContextModel::updateContexts() {
    const SymbolState fs = readState(hitState);
    uint32_t fsSuccessor = fs.successor;
    uint32_t p = 0;
    // A state found with a low freq also gains weight in the next lower context, at most one place
    // further forward. p remembers that state so buildSuccessorChain need not search for it again.
    if (fs.freq < kMaxFreq / 4 && suffix(curContext) != 0) {
        const uint32_t pc = suffix(curContext);
        if (!inHeap(pc)) return false;
        if (stateCount(pc) != 1) {
            if (!validStates(pc)) return false;
            const int i = findSymbol(pc, fs.symbol);
            if (i < 0) return false;
            p = states(pc) + 6 * i;
            if (i > 0 && freq(p) >= freq(p - 6)) {
                swapStates(p, p - 6);
                p -= 6;
            }
            if (freq(p) < kMaxFreq - 9) {
                freq(p) += 2;
                setFreqSum(pc, freqSum(pc) + 2);
            }
        } else {
            p = oneState(pc);
            if (freq(p) < 32) freq(p)++;
        }
    }

    // At the top order, the found state's successor becomes the chain of contexts built for it. A
    // result of 0 means the heap is full, and the model restarts.
    if (orderDrop == 0) {
        const uint32_t next = buildSuccessorChain(true, p);
        if (next == kBroken) return false;
        setSuccessor(hitState, next);
        curContext = topContext = next;
        if (next == 0) restartOnFullHeap();
        return true;
    }

    // Raw symbols grow upward in the heap's text area. A successor at or below textPos points into
    // that text rather than at a context.
    heap.heap[heap.textPos++] = fs.symbol;
    uint32_t succ = heap.textPos;
    // Text reaching the units area means no room is left, so the model restarts.
    if (heap.textPos >= heap.unitsStart) {
        restartOnFullHeap();
        return true;
    }
    if (fsSuccessor != 0) {
        // A text-pointer successor is turned into real contexts before it is used.
        if (fsSuccessor <= heap.textPos) {
            fsSuccessor = buildSuccessorChain(false, p);
            if (fsSuccessor == kBroken) return false;
            if (fsSuccessor == 0) {
                restartOnFullHeap();
                return true;
            }
        }
        // When the order returns to the top, the next symbol goes to that successor. If the found
        // context was not the top one, the text byte just written is taken back.
        if (--orderDrop == 0) {
            succ = fsSuccessor;
            if (topContext != curContext) heap.textPos--;
        }
    } else {
        // A state seen for the first time points at the text just written, and the next symbol
        // starts in the current context.
        setSuccessor(hitState, succ);
        fsSuccessor = curContext;
    }

    // A one-state context has no freqSum: bytes 2-3 then hold its symbol and freq.
    const uint32_t ns = stateCount(curContext);
    // s0 is the freqSum above one per state, less the found state's excess over 1.
    const uint32_t s0 = freqSum(curContext) - ns - (fs.freq - 1u);
    int steps = 0;
    // Every context from topContext down to the one that coded the symbol escaped it. Each of them
    // gains the symbol as a new state.
    for (uint32_t pc = topContext; pc != curContext; pc = suffix(pc)) {
        if (!inHeap(pc) || ++steps > kMaxChainSteps) return false;
        uint32_t ns1 = stateCount(pc);
        if (ns1 != 1) {
            if (!validStates(pc) || ns1 == 256) return false;
            // An even count has filled its units, since two states share one, so the block grows
            // by one unit.
            if ((ns1 & 1) == 0) {
                const uint32_t grown = heap.growBlock(states(pc), ns1 >> 1);
                if (grown == 0) {
                    restartOnFullHeap();
                    return true;
                }
                setStates(pc, grown);
            }
            const uint32_t sum = freqSum(pc);
            // For example, ns1=2 with ns=10 and sum 16: 4<10 adds 1, and 8<=10 with 16<=16 adds 2.
            setFreqSum(pc,
                       sum + (2 * ns1 < ns ? 1 : 0) + (4 * ns1 <= ns && sum <= 8 * ns1 ? 2 : 0));
        } else {
            // A one-state context becomes a block of one unit, room for two states. Its inline
            // state's freq is doubled, capped at 120 once it reaches 29.
            const uint32_t block = heap.takeUnits(0);
            if (block == 0) {
                restartOnFullHeap();
                return true;
            }
            writeState(block, readState(oneState(pc)));
            setStates(pc, block);
            uint32_t f = freq(block);
            f = f < kMaxFreq / 4 - 1 ? 2 * f : kMaxFreq - 4;
            freq(block) = static_cast<uint8_t>(f);
            setFreqSum(pc, f + initEscape + (ns > 3 ? 1 : 0));
        }
        const uint32_t sum = freqSum(pc);
        // The new state's freq follows the found freq's weight against s0. For example, freq 3,
        // sum 20 and s0 30 give cf 156 and sf 50: 156<300 and 156>50, so cf=2 and the sum rises by
        // 3.
        uint32_t cf = 2 * fs.freq * (sum + 6);
        const uint32_t sf = s0 + sum;
        if (cf < 6 * sf) {
            cf = 1 + (cf > sf ? 1 : 0) + (cf >= 4 * sf ? 1 : 0);
            setFreqSum(pc, sum + 3);
        } else {
            cf = 4 + (cf >= 9 * sf ? 1 : 0) + (cf >= 12 * sf ? 1 : 0) + (cf >= 15 * sf ? 1 : 0);
            setFreqSum(pc, sum + cf);
        }
        // The new state goes at the end, with succ as its successor.
        writeState(states(pc) + 6 * ns1, {fs.symbol, static_cast<uint8_t>(cf), succ});
        setStateCount(pc, ++ns1);
    }
    // The next symbol is decoded from this context.
    topContext = curContext = fsSuccessor;
    return true;
}

// Contexts for the found symbol below the longest one that has them: returns the new
// successor context, 0 when the heap is full, kBroken on a damaged model.
uint32_t PpmContextModel::buildSuccessorChain(bool skip, uint32_t p1) {
    // The walk collects suffix states of the found symbol whose successor still equals up, a text
    // pointer. It stops at the first state whose successor differs, a real context, or at the
    // root.
    uint32_t pc = curContext;
    const uint32_t up = successor(hitState);
    const uint8_t sym = symbol(hitState);
    uint32_t list[kMaxOrder];
    int listed = 0;
    uint32_t p = 0;
    bool walk = true;
    if (!skip) {
        list[listed++] = hitState;
        if (suffix(pc) == 0) walk = false;
    }
    if (walk) {
        bool entry = p1 != 0;
        if (entry) {
            // updateContexts already found this suffix state, so the first step reuses it.
            p = p1;
            pc = suffix(pc);
            if (!inHeap(pc)) return kBroken;
        }
        for (;;) {
            if (!entry) {
                pc = suffix(pc);
                if (!inHeap(pc)) return kBroken;
                if (stateCount(pc) != 1) {
                    if (!validStates(pc)) return kBroken;
                    const int i = findSymbol(pc, sym);
                    if (i < 0) return kBroken;
                    p = states(pc) + 6 * i;
                } else {
                    p = oneState(pc);
                }
            }
            entry = false;
            if (successor(p) != up) {
                pc = successor(p);
                break;
            }
            // More than kMaxOrder collected states cannot come from a sane model.
            if (listed == kMaxOrder) return kBroken;
            list[listed++] = p;
            if (suffix(pc) == 0) break;
        }
    }
    if (listed == 0) return pc;

    if (!inHeap(pc) || up > heap.heapEnd) return kBroken;
    // New contexts predict the byte stored in the text at up, and each one's successor is the next
    // text position.
    SymbolState upState = {heap.heap[up], 0, up + 1};
    if (stateCount(pc) != 1) {
        // A text pointer in place of a context makes the result 0, so the callers restart the
        // model.
        if (pc <= heap.textPos) return 0;
        if (!validStates(pc)) return kBroken;
        const int i = findSymbol(pc, upState.symbol);
        if (i < 0) return kBroken;
        const uint32_t q = states(pc) + 6 * i;
        const uint32_t cf = freq(q) - 1u;
        const uint32_t s0 = freqSum(pc) - stateCount(pc) - cf;
        uint32_t f;
        // The new freq is scaled from that symbol's share of pc. For example, cf=9 with s0=6 gives
        // (18+18-1)/12 = 2, so freq 3.
        if (2 * cf <= s0) {
            f = 5 * cf > s0 ? 1 : 0;
        } else {
            if (2 * s0 == 0) return kBroken;
            f = (2 * cf + 3 * s0 - 1) / (2 * s0);
        }
        upState.freq = static_cast<uint8_t>(1 + f);
    } else {
        upState.freq = freq(oneState(pc));
    }
    // Contexts are built from the deepest collected state outward. Each new context takes the
    // previous one as its suffix and becomes the collected state's successor.
    while (listed > 0) {
        const uint32_t c = heap.takeContextUnit();
        if (c == 0) return 0;
        setStateCount(c, 1);
        writeState(oneState(c), upState);
        setSuffix(c, pc);
        setSuccessor(list[--listed], c);
        pc = c;
    }
    return pc;
}

// With room 1, the result -2 means one byte was written. The stop value -1 can never match a
// decoded byte.
int32_t PpmContextModel::decodeSymbol(RangeDecoder& coder) {
    uint8_t sym = 0;
    uint32_t written = 0;
    return decodeRun(coder, &sym, 1, -1, written) == -2 ? sym : -1;
}

KIV_ALWAYS_INLINE int32_t PpmContextModel::decodeOne(RangeDecoder& coder) {
    Kind kind;
    if (!begin(kind)) return -1;
    if (kind == Kind::Binary) {
        const uint32_t p = binaryProbability();
        coder.setScaleBits(kBinaryScaleBits);
        binaryOutcome(coder.countBelow(p));
    } else {
        // One scan finds the state and the sum of the freqs before it.
        const uint32_t c = curContext;
        const uint32_t s = states(c);
        const int n = stateCount(c);
        const uint32_t scale0 = freqSum(c);
        coder.setScale(scale0);
        // A count outside the scale ends decoding.
        if (!coder.countBelow(scale0)) return -1;
        const uint8_t* p = at(s);
        // The scan tests the cumulative upper bounds in order. The first one countBelow accepts is
        // the decoded state, and none means the escape.
        uint32_t low = p[1];
        if (coder.countBelow(low)) {
            firstHit(c, s, scale0, 0, 0);
        } else {
            // Same rule as firstOutcome: the escape path reads the previous symbol through
            // hitState.
            if (hitState == 0) return -1;
            int i = 1;
            for (; i < n; i++) {
                p += 6;
                const uint32_t hi = low + p[1];
                if (coder.countBelow(hi)) break;
                low = hi;
            }
            if (i < n) {
                firstHit(c, s, scale0, i, low);
            } else {
                firstEscape(s, n, low);
            }
        }
    }
    // The found state's successor is most often the next symbol's context: its load can
    // start while this symbol's updates run.
    if (hitState != 0) {
        const uint32_t next = successor(hitState);
        // Only references inside the heap are prefetched.
        if (next <= heap.heapEnd) prefetch(at(next));
    }
    coder.decode(lowCount, highCount);
    // Each pass decodes in the next suffix that has unmasked symbols, until a masked hit sets
    // hitState.
    while (hitState == 0) {
        if (!coder.normalize() || !nextEscapeContext() || !maskedBegin()) return -1;
        coder.setScale(scale);
        if (!coder.countBelow(scale)) return -1;
        if (!coder.countBelow(unmaskedSum)) {
            maskedEscape();
        } else {
            uint32_t low = 0;
            int i = 0;
            // The loop ends, because countBelow accepted unmaskedSum, the last cumulative bound.
            for (;; i++) {
                const uint32_t hi = low + freq(unmasked[i]);
                if (coder.countBelow(hi)) break;
                low = hi;
            }
            maskedHit(i, low);
        }
        coder.decode(lowCount, highCount);
    }
    const int32_t sym = finishSymbol();
    if (sym < 0 || !coder.normalize()) return -1;
    return sym;
}

int32_t PpmContextModel::decodeRun(RangeDecoder& caller, uint8_t* out, uint32_t room, int32_t stop,
                                   uint32_t& written) {
    // The coder lives in registers for the run: kept in the caller's object, its fields
    // would be reloaded after every store into the heap, which may alias anything.
    RangeDecoder coder = caller;
    uint32_t n = 0;
    int32_t sym = 0;
    // Stops at a full buffer, at a decode error, or at stop, which is not written. For example,
    // room 4, stop 10, and a third symbol of 10 give written 2 and a return of 10.
    while (n < room) {
        sym = decodeOne(coder);
        if (sym < 0 || sym == stop) break;
        out[n++] = static_cast<uint8_t>(sym);
    }
    // The local coder's state is copied back on every exit, so the caller continues from where the
    // run ended.
    caller = coder;
    written = n;
    return n < room ? sym : -2;
}
