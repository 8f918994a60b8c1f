/*
 * Collects a stream of tokens (literals, copies and filter records) and turns it into bit-coded LZ
 * blocks with Huffman tables. Each copy() picks the cheapest symbol kind from the repeat-distance
 * state that the tokens update, and filter() queues a finished record. emit() splits the pending
 * tokens into blocks and builds four tables per block. It then either keeps the tables already in
 * force or writes a new header, and emits the symbols. Across emits the writer keeps rep, lastLen,
 * prevLengths, prevLow, the four tables and the filter numbering until startGroup() clears them;
 * flush() is the only call that hands bytes out.
 */
#include "pack/lz_block_writer.h"

#include <math.h>
#include <string.h>

#include <algorithm>

#include "pack/lz_codes.h"

using namespace lz;

// Symbol frequencies of one block, one array per alphabet; add() sums two blocks so that merged
// blocks can be priced without rescanning tokens.
struct LzBlockWriter::BlockStats {
    uint32_t main[kMainSymbols];
    uint32_t dist[kDistanceSymbols];
    uint32_t low[kLowDistanceSymbols];
    uint32_t rep[kRepeatLengthSymbols];
    void clear() {
        memset(main, 0, sizeof(main));
        memset(dist, 0, sizeof(dist));
        memset(low, 0, sizeof(low));
        memset(rep, 0, sizeof(rep));
    }
    void add(const BlockStats& o) {
        for (int i = 0; i < kMainSymbols; i++) main[i] += o.main[i];
        for (int i = 0; i < kDistanceSymbols; i++) dist[i] += o.dist[i];
        for (int i = 0; i < kLowDistanceSymbols; i++) low[i] += o.low[i];
        for (int i = 0; i < kRepeatLengthSymbols; i++) rep[i] += o.rep[i];
    }
};

namespace {

// The block split: tokens per piece, and the bits a block's tables cost beyond what
// statsCost counts (both chosen by measuring archives of executables, text and media).
constexpr size_t kSplitPiece = 1024;
constexpr double kTableBits = 100.0;

// Shannon cost of the frequencies plus 4 bits per used symbol; for example f = {2, 2} gives 2·1 +
// 2·1 + 8 = 12 bits, and an all-zero alphabet costs nothing.
double entropyCost(const uint32_t* f, int n) {
    uint64_t total = 0;
    int used = 0;
    for (int i = 0; i < n; i++) {
        total += f[i];
        used += f[i] != 0;
    }
    if (total == 0) return 0;
    double bits = 0;
    for (int i = 0; i < n; i++)
        if (f[i]) bits -= f[i] * log2(double(f[i]) / double(total));
    return bits + used * 4.0;  // rough price of transmitting the lengths
}

// Adds a fixed 120 bits per block on top of the four entropy costs, so that splitting is never
// free.
template <typename Stats>
double statsCost(const Stats& s) {
    return entropyCost(s.main, kMainSymbols) + entropyCost(s.dist, kDistanceSymbols) +
           entropyCost(s.low, kLowDistanceSymbols) + entropyCost(s.rep, kRepeatLengthSymbols) +
           120.0;
}

// One item of the table-length sequence: sym is a length-code symbol 0..19, and extra holds the
// value of its 3 or 7 extra bits (16 to 19 only).
struct RunItem {
    uint8_t sym;
    uint8_t extra;
};

// Codes lens as a sequence of items: 18/19 are zero runs and 16/17 are repeats of the previous
// length, each carrying 3..10 or 11..138 entries. Every other entry becomes (len − base) mod 16.
void runCode(const uint8_t* lens, const uint8_t* base, std::vector<RunItem>& out) {
    out.clear();
    int i = 0;
    while (i < kTableLengths) {
        if (lens[i] == 0) {
            int r = 1;
            while (i + r < kTableLengths && lens[i + r] == 0) r++;
            // A run longer than 138 is cut; a remainder of 1 or 2 leaves the inner loop and is
            // coded singly. For example r = 140 gives symbol 19 with extra 127, then two single
            // items.
            if (r >= 3) {
                while (r >= 3) {
                    const int k = std::min(r, 138);
                    if (k >= 11)
                        out.push_back(RunItem{19, static_cast<uint8_t>(k - 11)});
                    else
                        out.push_back(RunItem{18, static_cast<uint8_t>(k - 3)});
                    i += k;
                    r -= k;
                }
                continue;
            }
        } else if (i > 0 && lens[i] == lens[i - 1]) {
            int r = 1;
            while (i + r < kTableLengths && lens[i + r] == lens[i - 1]) r++;
            if (r >= 3) {
                while (r >= 3) {
                    const int k = std::min(r, 138);
                    if (k >= 11)
                        out.push_back(RunItem{17, static_cast<uint8_t>(k - 11)});
                    else
                        out.push_back(RunItem{16, static_cast<uint8_t>(k - 3)});
                    i += k;
                    r -= k;
                }
                continue;
            }
        }
        // Relative to base, old 7 and new 5 give symbol (5 − 7) & 15 = 14; with the zero base the
        // symbol is the length itself.
        out.push_back(RunItem{static_cast<uint8_t>((lens[i] - base[i]) & 15), 0});
        i++;
    }
}

// Bits writeHeader needs for the length-code lengths: 4 per length, 8 for a length of 15 (escaped
// by a 0 nibble) and 8 for a run of 3..17 zeros. It must stay in step with that loop.
uint64_t lengthCodeBits(const uint8_t* l) {
    uint64_t bits = 0;
    for (int i = 0; i < kLengthCodeSymbols;) {
        if (l[i] == 0) {
            int r = 1;
            while (i + r < kLengthCodeSymbols && l[i + r] == 0) r++;
            if (r >= 3) {
                i += std::min(r, 17);
                bits += 8;
                continue;
            }
        }
        bits += l[i] == 15 ? 8 : 4;
        i++;
    }
    return bits;
}

// Fails if any used symbol has no code in t; otherwise adds the coded bits to the caller's running
// total, without extra bits.
bool codable(const huffman::Table& t, const uint32_t* f, int n, uint64_t& bits) {
    for (int i = 0; i < n; i++) {
        if (!f[i]) continue;
        if (t.lengths[i] == 0) return false;
        bits += uint64_t(f[i]) * t.lengths[i];
    }
    return true;
}

inline void putSym(BitWriter& bw, const huffman::Table& t, int s) {
    bw.putBits(t.codes[s], t.lengths[s]);
}

// All four alphabets' lengths lie one after another in lens, main first, which is the layout
// writeHeader and runCode treat as one sequence.
template <typename Stats>
void makeLengths(const Stats& st, uint8_t* lens) {
    huffman::buildLengths(st.main, kMainSymbols, 15, lens);
    huffman::buildLengths(st.dist, kDistanceSymbols, 15, lens + kMainSymbols);
    huffman::buildLengths(st.low, kLowDistanceSymbols, 15, lens + kMainSymbols + kDistanceSymbols);
    huffman::buildLengths(st.rep, kRepeatLengthSymbols, 15,
                          lens + kMainSymbols + kDistanceSymbols + kLowDistanceSymbols);
}

}  // namespace

LzBlockWriter::LzBlockWriter() { startGroup(); }

// Also run by the constructor; pending tokens, records and output bits are left as they are.
void LzBlockWriter::startGroup() {
    rep[0] = rep[1] = rep[2] = rep[3] = 0;
    lastLen = 0;
    prevLow = 0;
    memset(prevLengths, 0, sizeof(prevLengths));
    tablesInForce = false;
    filterCount = 0;
    for (int& number : kindNumber) number = -1;
    lastFilter = 0;
    oldFilterLengths.clear();
}

void LzBlockWriter::literal(uint8_t c) { tokens.push_back(Token{c, 0, 0}); }

// Returns false when no symbol can express len at distance d; otherwise it queues one token and
// updates rep and lastLen as the decoder would.
bool LzBlockWriter::copy(uint32_t len, uint32_t d) {
    // Symbol 258 repeats the previous copy exactly, so rep and lastLen already hold its values and
    // stay unchanged.
    if (lastLen != 0 && len == lastLen && d == rep[0]) {
        tokens.push_back(Token{258, static_cast<uint16_t>(len), d});
        return true;
    }
    // Symbols 259..262 name rep[i]; that distance moves to the front and the ones before it shift
    // back one place, for example rep {a,b,c,d} with d = c becomes {c,a,b,d}.
    if (len <= kMaxRepLength) {
        for (int i = 0; i < 4; i++) {
            if (rep[i] != d) continue;
            for (int j = i; j > 0; j--) rep[j] = rep[j - 1];
            rep[0] = d;
            lastLen = len;
            tokens.push_back(Token{static_cast<uint16_t>(259 + i), static_cast<uint16_t>(len), d});
            return true;
        }
    }
    // Length-2 copies have their own symbols 263..270, which cover distances up to 256 only.
    if (len == 2) {
        if (d > 256) return false;
        tokens.push_back(Token{static_cast<uint16_t>(263 + Codes().shortSlot[d - 1]), 2, d});
    } else {
        // Lengths below 3 plus the distance's bonus cannot be coded by a general copy; the slot
        // index uses the length less that bonus.
        if (len < 3 + lengthBonus(d)) return false;
        const uint32_t v = len - lengthBonus(d) - 3;
        tokens.push_back(
            Token{static_cast<uint16_t>(271 + Codes().lenSlot[v]), static_cast<uint16_t>(len), d});
    }
    rep[3] = rep[2];
    rep[2] = rep[1];
    rep[1] = rep[0];
    rep[0] = d;
    lastLen = len;
    return true;
}

// Filter numbers are given per kind in order of first use within the group, and oldFilterLengths
// is indexed by that number.
void LzBlockWriter::filter(const FilterSpec& s) {
    const int kind = static_cast<int>(s.kind);
    const bool isNew = kindNumber[kind] < 0;
    if (isNew) {
        kindNumber[kind] = static_cast<int>(filterCount++);
        oldFilterLengths.push_back(0);
    }
    const uint32_t num = static_cast<uint32_t>(kindNumber[kind]);
    uint8_t first = 0;
    BitWriter rb;
    // Flag 0x80 carries the number plus one, only when it differs from the previous record's
    // filter or the filter is new.
    if (isNew || num != lastFilter) {
        first |= 0x80;
        filters::putVarNumber(rb, num + 1);
    }
    filters::putVarNumber(rb, 0);  // the block starts at the current window position
    // Flag 0x20 sends the length only when it differs from that filter's previous length.
    if (isNew || oldFilterLengths[num] != s.length) {
        first |= 0x20;
        filters::putVarNumber(rb, s.length);
    }
    if (s.kind == filters::Kind::Delta || s.kind == filters::Kind::Audio) {
        first |= 0x10;
        rb.putBits(1, 7);  // R[0] only
        filters::putVarNumber(rb, s.channels);
    } else if (s.kind == filters::Kind::Rgb) {
        first |= 0x10;
        rb.putBits(3, 7);  // R[0] and R[1]
        filters::putVarNumber(rb, s.stride + 3);
        filters::putVarNumber(rb, s.pixelPos);
    }
    // Only a filter's first record in the group carries its bytecode.
    if (isNew) {
        const std::vector<uint8_t>& code = filters::standardBytecode(s.kind);
        filters::putVarNumber(rb, static_cast<uint32_t>(code.size()));
        for (uint8_t c : code) rb.putBits(c, 8);
    }
    lastFilter = num;
    oldFilterLengths[num] = s.length;
    std::vector<uint8_t> body = rb.finish();
    std::vector<uint8_t> rec;
    const size_t size = body.size();
    // The body size sits in the low 3 bits of the first byte: 1..6 as size − 1, 7..262 as 6 plus
    // one byte of size − 7, and larger as 7 plus two big-endian bytes. A 10-byte body gives first
    // | 6, then 3.
    if (size <= 6) {
        rec.push_back(static_cast<uint8_t>(first | (size - 1)));
    } else if (size <= 262) {
        rec.push_back(static_cast<uint8_t>(first | 6));
        rec.push_back(static_cast<uint8_t>(size - 7));
    } else {
        rec.push_back(static_cast<uint8_t>(first | 7));
        rec.push_back(static_cast<uint8_t>(size >> 8));
        rec.push_back(static_cast<uint8_t>(size));
    }
    rec.insert(rec.end(), body.begin(), body.end());
    // The token's dist field holds the record's index in records, which emitSymbols writes out
    // byte by byte.
    tokens.push_back(Token{257, 0, static_cast<uint32_t>(records.size())});
    records.push_back(std::move(rec));
}
// ---------------------------------------------------------------- emission

// Low-distance symbols of tokens [a, b) given the starting prevLow (updated).
void LzBlockWriter::lowSymbols(size_t a, size_t b, uint32_t& low, std::vector<uint8_t>& out) const {
    const CodeTables& ct = Codes();
    std::vector<uint8_t> lows;
    for (size_t i = a; i < b; i++) {
        const Token& t = tokens[i];
        if (t.sym < 271) continue;
        const uint32_t x = t.dist - 1;
        const int s = ct.distSlot(x);
        if (s > 9) lows.push_back(static_cast<uint8_t>((x - kDistanceSlots.base[s]) & 15));
    }
    out.clear();
    size_t k = 0;
    while (k < lows.size()) {
        // Symbol 16 stands for 16 more copies whose low value equals the last one sent, so it is
        // used only when all 16 match. For example, with low = 5 and sixteen 5s ahead, one symbol
        // replaces them.
        if (lows[k] == low && k + 16 <= lows.size()) {
            size_t m = 1;
            while (m < 16 && lows[k + m] == low) m++;
            if (m == 16) {
                out.push_back(16);
                k += 16;
                continue;
            }
        }
        out.push_back(lows[k]);
        low = lows[k];
        k++;
    }
}

void LzBlockWriter::gatherStats(size_t a, size_t b, const std::vector<uint8_t>* lowSyms,
                                BlockStats& st) const {
    const CodeTables& ct = Codes();
    st.clear();
    st.main[256] = 1;  // the end-of-block code
    for (size_t i = a; i < b; i++) {
        const Token& t = tokens[i];
        st.main[t.sym]++;
        if (t.sym >= 259 && t.sym <= 262) {
            st.rep[ct.lenSlot[t.len - 2]]++;
        } else if (t.sym >= 271) {
            const int s = ct.distSlot(t.dist - 1);
            st.dist[s]++;
            // Without lowSyms (as in splitting), low values are counted as plain symbols, without
            // run coding.
            if (!lowSyms && s > 9) st.low[(t.dist - 1 - kDistanceSlots.base[s]) & 15]++;
        }
    }
    if (lowSyms)
        for (uint8_t s : *lowSyms) st.low[s]++;
}

// Split of tokens into blocks where new tables pay: pieces of kSplitPiece tokens, then
// the neighbours whose merge saves the most bits are merged, while a merge saves any.
// Compared with adding pieces to a block from left to right, this finds the boundaries
// between kinds of data in both directions (0.3-0.7 % smaller at every level).
std::vector<size_t> LzBlockWriter::splitBlocks() const {
    const size_t n = tokens.size();
    // Up to two pieces' worth of tokens, including none, stays one block.
    if (n <= kSplitPiece * 2) return {0};
    struct Piece {
        size_t start;
        BlockStats stats;
        double cost;
        double saving;  // of a merge with the next piece
    };
    std::vector<Piece> pieces;
    for (size_t a = 0; a < n; a += kSplitPiece) {
        Piece p;
        p.start = a;
        gatherStats(a, std::min(n, a + kSplitPiece), nullptr, p.stats);
        p.cost = statsCost(p.stats) + kTableBits;
        pieces.push_back(p);
    }
    BlockStats merged;
    const auto savingOf = [&](size_t i) {
        merged = pieces[i].stats;
        merged.add(pieces[i + 1].stats);
        // Two pieces with the same distribution merge: the entropy part stays the same, one set of
        // 4-bit length prices and the 120 + kTableBits are paid once, so the saving is positive.
        return pieces[i].cost + pieces[i + 1].cost - (statsCost(merged) + kTableBits);
    };
    for (size_t i = 0; i + 1 < pieces.size(); i++) pieces[i].saving = savingOf(i);
    while (pieces.size() > 1) {
        size_t best = 0;
        // Each saving belongs to the pair starting at i, so the last piece's saving is never read.
        for (size_t i = 1; i + 1 < pieces.size(); i++)
            if (pieces[i].saving > pieces[best].saving) best = i;
        if (pieces[best].saving <= 0) break;
        pieces[best].stats.add(pieces[best + 1].stats);
        pieces[best].cost = statsCost(pieces[best].stats) + kTableBits;
        pieces.erase(pieces.begin() + static_cast<ptrdiff_t>(best) + 1);
        // After a merge only the pairs touching the merged piece have changed savings.
        if (best + 1 < pieces.size()) pieces[best].saving = savingOf(best);
        if (best > 0) pieces[best - 1].saving = savingOf(best - 1);
    }
    std::vector<size_t> starts;
    for (const Piece& p : pieces) starts.push_back(p.start);
    return starts;
}

// Writes a block header for newLens at a byte boundary; updates prevLengths.
void LzBlockWriter::writeHeader(BitWriter& bw, const uint8_t* newLens) {
    static const uint8_t zeros[kTableLengths] = {};
    std::vector<RunItem> seq[2];
    huffman::Table lt[2];
    uint64_t cost[2];
    // The table is priced twice, as absolute lengths and as changes from prevLengths; the header's
    // second bit tells which one follows.
    for (int rel = 0; rel < 2; rel++) {
        runCode(newLens, rel ? prevLengths : zeros, seq[rel]);
        uint32_t freq[kLengthCodeSymbols] = {};
        for (const RunItem& it : seq[rel]) freq[it.sym]++;
        lt[rel].build(freq, kLengthCodeSymbols);
        cost[rel] = lengthCodeBits(lt[rel].lengths.data()) +
                    huffman::codedBits(freq, lt[rel].lengths.data(), kLengthCodeSymbols);
        // Run symbols add their extra bits: 7 for the odd ones (17, 19) and 3 for the even ones.
        for (const RunItem& it : seq[rel]) cost[rel] += it.sym < 16 ? 0 : (it.sym & 1) ? 7 : 3;
    }
    // On equal cost the absolute coding is used.
    const int rel = cost[1] < cost[0] ? 1 : 0;
    bw.putBits(0, 1);  // LZ block
    bw.putBits(rel, 1);
    const uint8_t* l = lt[rel].lengths.data();
    // The twenty length-code lengths: zero runs of 3..17 as nibble 15 followed by count − 2, and a
    // true length of 15 as 15 followed by a 0 nibble.
    for (int i = 0; i < kLengthCodeSymbols;) {
        if (l[i] == 0) {
            int r = 1;
            while (i + r < kLengthCodeSymbols && l[i + r] == 0) r++;
            if (r >= 3) {
                const int k = std::min(r, 17);
                bw.putBits(15, 4);
                bw.putBits(k - 2, 4);
                i += k;
                continue;
            }
        }
        bw.putBits(l[i], 4);
        if (l[i] == 15) bw.putBits(0, 4);
        i++;
    }
    for (const RunItem& it : seq[rel]) {
        bw.putBits(lt[rel].codes[it.sym], lt[rel].lengths[it.sym]);
        if (it.sym >= 16) bw.putBits(it.extra, (it.sym & 1) ? 7 : 3);
    }
    memcpy(prevLengths, newLens, kTableLengths);
    tMain.setLengths(newLens, kMainSymbols);
    tDist.setLengths(newLens + kMainSymbols, kDistanceSymbols);
    tLow.setLengths(newLens + kMainSymbols + kDistanceSymbols, kLowDistanceSymbols);
    tRep.setLengths(newLens + kMainSymbols + kDistanceSymbols + kLowDistanceSymbols,
                    kRepeatLengthSymbols);
    prevLow = 0;  // the decoder clears the low-distance state on every LZ header
}

void LzBlockWriter::emitSymbols(BitWriter& bw, size_t a, size_t b,
                                const std::vector<uint8_t>& lowSyms) {
    const CodeTables& ct = Codes();
    size_t lowIndex = 0;
    int lowRepeats = 0;
    for (size_t i = a; i < b; i++) {
        const Token& t = tokens[i];
        putSym(bw, tMain, t.sym);
        // Literals and 258 need only their main symbol.
        if (t.sym < 256 || t.sym == 258) continue;
        if (t.sym == 257) {
            for (uint8_t c : records[t.dist]) bw.putBits(c, 8);
        } else if (t.sym <= 262) {
            const uint32_t v = t.len - 2u;
            const int s = ct.lenSlot[v];
            putSym(bw, tRep, s);
            bw.putBits(v - kLengthBase[s], kLengthBits[s]);
        } else if (t.sym <= 270) {
            const int s = t.sym - 263;
            bw.putBits(t.dist - 1 - kShortBase[s], kShortBits[s]);
        } else {
            const int ls = t.sym - 271;
            // For a general copy, the length's extra bits come before the distance slot, and the
            // slot before its extra bits.
            const uint32_t v = t.len - lengthBonus(t.dist) - 3;
            bw.putBits(v - kLengthBase[ls], kLengthBits[ls]);
            const uint32_t x = t.dist - 1;
            const int s = ct.distSlot(x);
            putSym(bw, tDist, s);
            const int w = kDistanceSlots.bits[s];
            const uint32_t extra = x - kDistanceSlots.base[s];
            if (s <= 9) {
                bw.putBits(extra, w);
            } else {
                if (w > 4) bw.putBits(extra >> 4, w - 4);
                if (lowRepeats > 0) {
                    lowRepeats--;
                } else {
                    const uint8_t ls2 = lowSyms[lowIndex++];
                    putSym(bw, tLow, ls2);
                    if (ls2 == 16) lowRepeats = 15;
                }
            }
        }
    }
}

void LzBlockWriter::emit(bool continueTables) {
    BitWriter& bw = bits;
    std::vector<size_t> starts = splitBlocks();
    starts.push_back(tokens.size());
    std::vector<uint8_t> lowSyms;
    for (size_t k = 0; k + 1 < starts.size(); k++) {
        const size_t a = starts[k], b = starts[k + 1];
        // A new header resets the decoder's low state, so a block with new tables codes its low
        // values from 0.
        uint32_t low = 0;
        lowSymbols(a, b, low, lowSyms);
        BlockStats st;
        gatherStats(a, b, &lowSyms, st);
        uint8_t lens[kTableLengths];
        makeLengths(st, lens);
        // Only the first block of an emit can keep the tables of the previous one; later blocks
        // follow a fresh split, so they always get new tables.
        if (k == 0 && continueTables) {
            // Keep the tables in force when they code this block about as well.
            uint32_t keepLow = prevLow;
            std::vector<uint8_t> keepSyms;
            lowSymbols(a, b, keepLow, keepSyms);
            BlockStats ks;
            gatherStats(a, b, &keepSyms, ks);
            uint64_t keepBits = 0;
            const bool ok = codable(tMain, ks.main, kMainSymbols, keepBits) &&
                            codable(tDist, ks.dist, kDistanceSymbols, keepBits) &&
                            codable(tLow, ks.low, kLowDistanceSymbols, keepBits) &&
                            codable(tRep, ks.rep, kRepeatLengthSymbols, keepBits);
            if (ok) {
                BitWriter hb;
                const uint32_t backupLow = prevLow;
                uint8_t backup[kTableLengths];
                memcpy(backup, prevLengths, kTableLengths);
                huffman::Table bMain = tMain, bDist = tDist, bLow = tLow, bRep = tRep;
                writeHeader(hb, lens);
                // The new-table price counts the header, the end-of-block code under the old
                // tables, and 8 bits for the flag bit and alignment padding. Extra bits are left
                // out, as they are the same either way.
                const uint64_t newBits =
                    hb.bitCount() + bMain.lengths[256] + 8 +
                    huffman::codedBits(st.main, lens, kMainSymbols) +
                    huffman::codedBits(st.dist, lens + kMainSymbols, kDistanceSymbols) +
                    huffman::codedBits(st.low, lens + 359, kLowDistanceSymbols) +
                    huffman::codedBits(st.rep, lens + 376, kRepeatLengthSymbols);
                // writeHeader changed prevLengths, prevLow and the tables during the trial, so all
                // of them are restored before deciding.
                memcpy(prevLengths, backup, kTableLengths);
                prevLow = backupLow;
                tMain = bMain;
                tDist = bDist;
                tLow = bLow;
                tRep = bRep;
                // Ties keep the old tables, and the block follows the previous one without a
                // header.
                if (keepBits <= newBits) {
                    emitSymbols(bw, a, b, keepSyms);
                    prevLow = keepLow;
                    continue;
                }
            }
        }
        // Only the first block of a writer or group starts without an end-of-block code, as no
        // tables are in force yet.
        if (k > 0 || continueTables) {
            putSym(bw, tMain, 256);
            bw.putBits(1, 1);  // new tables follow
        }
        bw.alignToByte();
        writeHeader(bw, lens);
        emitSymbols(bw, a, b, lowSyms);
        prevLow = low;
    }
    tablesInForce = true;
    tokens.clear();
    records.clear();
}

void LzBlockWriter::flush(bool endOfFile, std::vector<uint8_t>& out) {
    // An empty final emit still runs. With tables in force it keeps them at a cost of no bits,
    // since main[256] always has a length; without tables, it writes a header in which only the
    // end-of-block code is used.
    if (!tokens.empty() || endOfFile) emit(tablesInForce);
    if (endOfFile) {
        putSym(bits, tMain, 256);
        bits.putBits(0, 2);  // end of file; the tables stay in force
        bits.alignToByte();
    }
    // Hands over the finished bytes; a partial last byte stays in bits unless endOfFile aligned
    // it.
    bits.takeBytes(out);
}
