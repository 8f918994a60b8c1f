// A small independent decoder of the LZ form of method 29 for the encoder's tests:
// Huffman tables built by the limit rule, the LZ symbols, filter records with the x86
// delta, picture and sound transforms.
// It keeps the whole unpacked history in a linear buffer (no 4 MB ring) and applies
// filters when the file ends; it fails loudly (ok = false) on anything unexpected,
// where the real decoder would go on silently.
#pragma once

#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "base/crc32.h"
#include "pack/filter_encoder.h"

// Reference decoder for method-29 LZ streams. decode() reads tables and then a loop of main-table
// symbols, appending bytes to history and queueing filter records in pending. It applies the
// queued filters to this file's bytes once the end code is read. Across solid calls it keeps
// history, distances, lengths, tables and filter programs.
class RefDecoder {
public:
    bool ok = true;
    // Points at a fixed message of the last failure; decode resets ok but not this pointer.
    const char* error = "";

    // Decodes one file; solid as for LzDecoder::unpack.
    std::vector<uint8_t> decode(const std::vector<uint8_t>& packed, size_t destSize, bool solid) {
        ok = true;
        // Counters cover only the current call, even in solid mode.
        memset(symbolCount, 0, sizeof(symbolCount));
        low16Count = relativeHeaders = absoluteHeaders = 0;
        in = packed;
        // inSize keeps the real length, so the end checks below still see the true end of the
        // data.
        in.resize(in.size() + 8, 0);
        inSize = packed.size();
        bitPos = 0;
        // Only a non-solid call drops history, distances, lengths and filter programs, so in solid
        // mode matches may reach into earlier files.
        if (!solid) {
            tablesRead = false;
            memset(oldDist, 0, sizeof(oldDist));
            lastLen = 0;
            memset(prevLengths, 0, sizeof(prevLengths));
            history.clear();
            programs.clear();
            oldFilterLengths.clear();
            lastFilter = 0;
        }
        pending.clear();
        // Filter starts are stored relative to fileStart, which marks where this file's bytes
        // begin in history.
        fileStart = history.size();
        if (!solid || !tablesRead) {
            if (!readTables()) return {};
        }
        for (;;) {
            // Checked once per symbol; consuming up to exactly the last byte is allowed.
            if (bitPos / 8 > inSize) return fail("read past the end");
            const int s = decodeSymbol(mainT);
            symbolCount[s]++;
            if (s < 256) {
                history.push_back(static_cast<uint8_t>(s));
            } else if (s == 256) {
                // After 256, bit 1 means new tables follow in the stream; bit 0 ends the file, and
                // its next bit 1 makes the next solid file read fresh tables.
                if (getBits(1)) {
                    tablesRead = false;
                    if (!readTables()) return {};
                    continue;
                }
                tablesRead = !getBits(1);
                break;
            } else if (s == 257) {
                if (!readFilterRecord()) return {};
            } else if (s == 258) {
                // With lastLen 0 this symbol does nothing, and the distance list is left as it is.
                if (lastLen) copy(lastLen, oldDist[0]);
            } else if (s < 263) {
                // Moves the chosen old distance to the front: for s = 261, i = 2, slots 1 and 2
                // take the old slots 0 and 1, and slot 0 takes d.
                const int i = s - 259;
                const uint32_t d = oldDist[i];
                for (int j = i; j > 0; j--) oldDist[j] = oldDist[j - 1];
                oldDist[0] = d;
                const int t = decodeSymbol(repT);
                // Repeat lengths start at 2: code 9 has base 10 and 1 extra bit, giving 12 or 13.
                const uint32_t len = kLenBase[t] + 2 + getBits(kLenBits[t]);
                lastLen = len;
                copy(len, d);
            } else if (s < 271) {
                const int i = s - 263;
                // For example, s = 265 gives base 8 and 3 bits, so d is 9..16; these matches are
                // always 2 bytes long.
                const uint32_t d = kShortBase[i] + 1 + getBits(kShortBits[i]);
                push(d);
                lastLen = 2;
                copy(2, d);
            } else {
                const int i = s - 271;
                uint32_t len = kLenBase[i] + 3 + getBits(kLenBits[i]);
                const int slot = decodeSymbol(distT);
                uint32_t d = distBase(slot) + 1;
                const int w = distBits(slot);
                // Slots up to 9 read every extra bit directly; higher slots read the upper bits
                // and take the low 4 bits from lowT. Slot 10 has base 32 and 4 bits, which is all
                // low bits, so d is 33 + low.
                if (slot <= 9) {
                    d += getBits(w);
                } else {
                    if (w > 4) d += getBits(w - 4) << 4;
                    if (lowRepeats > 0) {
                        lowRepeats--;
                        d += prevLow;
                    } else {
                        const int l = decodeSymbol(lowT);
                        // Low symbol 16 reuses prevLow for this distance and the next 15 long
                        // distances.
                        if (l == 16) {
                            low16Count++;
                            lowRepeats = 15;
                            d += prevLow;
                        } else {
                            d += l;
                            prevLow = l;
                        }
                    }
                }
                // Far matches get longer: length code 0 (3 bytes) at d = 0x40000 copies 5 bytes.
                if (d >= 0x2000) len++;
                if (d >= 0x40000) len++;
                push(d);
                lastLen = len;
                copy(len, d);
            }
            // copy() reports its failures only through ok.
            if (!ok) return {};
        }
        if (bitPos > inSize * 8) return fail("end code past the data");
        // The stream must not end in the middle of a run of repeated low values.
        if (lowRepeats != 0) return fail("low-distance repeats left at the end of the file");
        // Output with filters.
        std::vector<uint8_t> out(history.begin() + fileStart, history.end());
        std::vector<uint8_t> result;
        size_t pos = 0;
        // Filters must follow in order, with no overlap, and fit inside this file's bytes; the
        // gaps between them are copied unchanged.
        for (size_t k = 0; k < pending.size();) {
            const Pending& f = pending[k];
            if (f.start < pos || f.start + f.length > out.size())
                return fail("filter block out of order");
            result.insert(result.end(), out.begin() + pos, out.begin() + f.start);
            std::vector<uint8_t> block(out.begin() + f.start, out.begin() + f.start + f.length);
            run(f, block);
            size_t m = k + 1;
            // Further records with the same start, whose length equals the current block size, run
            // on the previous filter's output: two records both at 100 with length 50 are chained.
            while (m < pending.size() && pending[m].start == f.start &&
                   pending[m].length == block.size()) {
                run(pending[m], block);
                m++;
            }
            result.insert(result.end(), block.begin(), block.end());
            pos = f.start + f.length;
            k = m;
        }
        result.insert(result.end(), out.begin() + pos, out.end());
        // The filtered output must match destSize exactly.
        if (result.size() != destSize) return fail("size mismatch");
        return result;
    }

    // Decoded symbol counts of the last file (main table), for coverage tests.
    uint64_t symbolCount[299] = {};
    // Times low symbol 16 was decoded.
    uint64_t low16Count = 0;
    // Table headers counted by kind: delta-coded (relative) or from zero (absolute).
    uint64_t relativeHeaders = 0, absoluteHeaders = 0;

private:
    // Length code i covers kLenBase[i] through kLenBase[i] + 2^kLenBits[i] - 1, before the +2 or
    // +3 added by its caller.
    static constexpr uint8_t kLenBase[28] = {0,  1,  2,  3,   4,   5,   6,   7,  8,  10,
                                             12, 14, 16, 20,  24,  28,  32,  40, 48, 56,
                                             64, 80, 96, 112, 128, 160, 192, 224};
    static constexpr uint8_t kLenBits[28] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                             2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
    static constexpr uint8_t kShortBase[8] = {0, 4, 8, 16, 32, 64, 128, 192};
    static constexpr uint8_t kShortBits[8] = {2, 2, 3, 4, 5, 6, 6, 6};
    // Slots 0-3 have no extra bits, slots 4-33 gain one bit every two slots (4 and 5 have 1, 33
    // has 15), 34-47 have 16 and 48 and above have 18.
    static int distBits(int s) { return s < 4 ? 0 : s < 34 ? (s - 4) / 2 + 1 : s < 48 ? 16 : 18; }
    // Sums 2^bits over all lower slots in O(s): slot 4 has base 4 and slot 10 has base 32.
    static uint32_t distBase(int s) {
        uint32_t b = 0;
        for (int i = 0; i < s; i++) b += 1u << distBits(i);
        return b;
    }

    // limit[n] is the first left-aligned 16-bit code value beyond every code of n bits or fewer.
    // firstIndex[n] is where the n-bit symbols start in symbols.
    struct Table {
        uint32_t limit[16], firstIndex[16];
        std::vector<uint32_t> symbols;
        uint32_t count = 0;
    };
    // start counts from fileStart, kind is a filters::Kind index, and r holds the register values
    // the record gave.
    struct Pending {
        size_t start;
        uint32_t length;
        int kind;  // -1 unknown program
        uint32_t r[7];
    };

    std::vector<uint8_t> in;
    size_t inSize = 0;
    // Bit position, read MSB first within each byte.
    uint64_t bitPos = 0;
    std::vector<uint8_t> history;
    size_t fileStart = 0;
    // The four most recent distances, newest first.
    uint32_t oldDist[4] = {};
    uint32_t lastLen = 0;
    uint32_t prevLow = 0;
    // How many more long distances take prevLow without a low symbol; readTables resets it and
    // prevLow.
    int lowRepeats = 0;
    // Lengths of the last table set, the base that relative headers add to.
    uint8_t prevLengths[404] = {};
    bool tablesRead = false;
    // lenT is used only while readTables() runs.
    Table mainT, distT, lowT, repT, lenT;
    // programs and oldFilterLengths are indexed by filter number; lastFilter is used when a record
    // carries no number.
    std::vector<int> programs;
    std::vector<uint32_t> oldFilterLengths;
    uint32_t lastFilter = 0;
    std::vector<Pending> pending;

    std::vector<uint8_t> fail(const char* why) {
        ok = false;
        error = why;
        return {};
    }
    // Takes 3 bytes big-endian and shifts away the bit offset, so for bitPos = 5 it returns bits
    // 5..20; bytes past the buffer read as zero.
    uint32_t peek16() const {
        const size_t byte = bitPos >> 3;
        uint32_t v = 0;
        for (int i = 0; i < 3; i++) v = (v << 8) | (byte + i < in.size() ? in[byte + i] : 0);
        return (v >> (8 - (bitPos & 7))) & 0xFFFF;
    }
    // n may be 0..16.
    uint32_t getBits(int n) {
        if (n == 0) return 0;
        const uint32_t v = peek16() >> (16 - n);
        bitPos += n;
        return v;
    }
    void push(uint32_t d) {
        oldDist[3] = oldDist[2];
        oldDist[2] = oldDist[1];
        oldDist[1] = oldDist[0];
        oldDist[0] = d;
    }
    // The copy runs byte by byte, so overlapping copies repeat data: d = 1 with len 5 writes the
    // last byte five times.
    void copy(uint32_t len, uint32_t d) {
        if (len > 259) {
            fail("copy longer than 259 bytes (see kMaxMatch in lz_encoder.cpp)");
            return;
        }
        if (d == 0 || d > history.size() || d > 0x400000) {
            fail("distance outside the data");
            return;
        }
        for (uint32_t i = 0; i < len; i++) history.push_back(history[history.size() - d]);
    }
    // Builds a canonical code. Lengths are taken mod 16 and zero lengths get no code. The cap on
    // limit lets a complete code catch every masked peek value. Lengths {1,2,2} give limit[1] =
    // 0x8000, limit[2] = 0xFFFF and firstIndex[2] = 1.
    static void build(const uint8_t* lengths, uint32_t count, Table& t) {
        uint32_t lengthCount[16] = {};
        for (uint32_t i = 0; i < count; i++) lengthCount[lengths[i] & 15]++;
        lengthCount[0] = 0;
        t.symbols.assign(count, 0);
        t.limit[0] = 0;
        t.firstIndex[0] = 0;
        uint32_t cursor[16] = {};
        uint32_t code = 0;
        for (int n = 1; n < 16; n++) {
            code = (code + lengthCount[n]) * 2;
            t.limit[n] = std::min<uint32_t>(code << (15 - n), 0xFFFF);
            t.firstIndex[n] = t.firstIndex[n - 1] + lengthCount[n - 1];
            cursor[n] = t.firstIndex[n];
        }
        for (uint32_t i = 0; i < count; i++)
            if (lengths[i]) t.symbols[cursor[lengths[i] & 15]++] = i;
        t.count = count;
    }
    int decodeSymbol(const Table& t) {
        // Clearing bit 0 keeps b below the 0xFFFF cap. With lengths {1,2,2}, b = 0xC000 stops at n
        // = 2 and gives index (0x4000 >> 14) + 1 = 2.
        const uint32_t b = peek16() & 0xFFFE;
        int n = 1;
        while (n < 15 && b >= t.limit[n]) n++;
        bitPos += n;
        uint32_t index = ((b - t.limit[n - 1]) >> (16 - n)) + t.firstIndex[n];
        // An index past the table returns the first slot instead of failing.
        if (index >= t.count) index = 0;
        return static_cast<int>(t.symbols[index]);
    }
    bool readTables() {
        bitPos = (bitPos + 7) & ~uint64_t(7);
        const uint32_t h = peek16();
        if (h & 0x8000) {
            fail("PPM block");
            return false;
        }
        prevLow = 0;
        lowRepeats = 0;
        if (!(h & 0x4000)) {
            memset(prevLengths, 0, sizeof(prevLengths));
            absoluteHeaders++;
        } else {
            relativeHeaders++;
        }
        bitPos += 2;
        uint8_t bl[20] = {};
        for (int i = 0; i < 20; i++) {
            const uint32_t l = getBits(4);
            // Bit length 15 is followed by a count: 0 means a real length of 15, otherwise z + 2
            // zeros, so 15,3 gives five zeros; the i-- undoes the loop's step.
            if (l == 15) {
                const uint32_t z = getBits(4);
                if (z == 0) {
                    bl[i] = 15;
                } else {
                    for (uint32_t k = 0; k < z + 2 && i < 20; k++) bl[i++] = 0;
                    i--;
                }
            } else {
                bl[i] = static_cast<uint8_t>(l);
            }
        }
        build(bl, 20, lenT);
        uint8_t nl[404];
        for (int i = 0; i < 404;) {
            const int s = decodeSymbol(lenT);
            if (s < 16) {
                // Symbols 0-15 are added to the previous length mod 16; 16/17 repeat the last
                // length, and 18/19 write zeros, 3-10 or 11-138 times.
                nl[i] = static_cast<uint8_t>((s + prevLengths[i]) & 15);
                i++;
            } else if (s < 18) {
                if (i == 0) {
                    fail("repeat as the first length");
                    return false;
                }
                const uint32_t k = s == 16 ? getBits(3) + 3 : getBits(7) + 11;
                for (uint32_t j = 0; j < k && i < 404; j++, i++) nl[i] = nl[i - 1];
            } else {
                const uint32_t k = s == 18 ? getBits(3) + 3 : getBits(7) + 11;
                for (uint32_t j = 0; j < k && i < 404; j++, i++) nl[i] = 0;
            }
        }
        // tablesRead is set before the end check, so a later solid call will not reread tables
        // after this failure.
        tablesRead = true;
        if (bitPos / 8 > inSize) {
            fail("tables past the end");
            return false;
        }
        // The 404 lengths split as 299 main, 60 distance, 17 low and 28 repeat.
        build(nl, 299, mainT);
        build(nl + 299, 60, distT);
        build(nl + 359, 17, lowT);
        build(nl + 376, 28, repT);
        memcpy(prevLengths, nl, 404);
        return true;
    }

    // Record reading over its own bit position (the record bytes are copied out first).
    struct RecReader {
        std::vector<uint8_t> b;
        uint64_t pos = 0;
        uint32_t peek16() const {
            const size_t byte = pos >> 3;
            uint32_t v = 0;
            for (int i = 0; i < 3; i++) v = (v << 8) | (byte + i < b.size() ? b[byte + i] : 0);
            return (v >> (8 - (pos & 7))) & 0xFFFF;
        }
        uint32_t bits(int n) {
            const uint32_t v = peek16() >> (16 - n);
            pos += n;
            return v;
        }
        // The top two bits choose the form. 00 gives 4 bits, 6 bits in all. 01 gives 8 bits,
        // unless those 4 bits are zero, in which case 8 more bits follow and the result is
        // 0xFFFFFF00 | byte (14 in all). 10 gives 16 bits and 11 gives 32.
        uint32_t var() {
            const uint32_t v = peek16();
            switch (v >> 14) {
                case 0:
                    pos += 6;
                    return (v >> 10) & 15;
                case 1:
                    if (((v >> 10) & 15) == 0) {
                        pos += 14;
                        return 0xFFFFFF00 | ((v >> 2) & 0xFF);
                    }
                    pos += 10;
                    return (v >> 6) & 0xFF;
                case 2:
                    pos += 2;
                    return bits(16);
                default: {
                    pos += 2;
                    const uint32_t hi = bits(16);
                    return (hi << 16) | bits(16);
                }
            }
        }
    };

    // The low 3 bits of the first byte give the size: 0-5 mean 1-6 bytes, 6 means the next byte +
    // 7, 7 means a 16-bit size. All bytes are copied first, so bitPos skips the whole record
    // whatever the parser reads.
    bool readFilterRecord() {
        const uint32_t first = getBits(8);
        uint32_t size = (first & 7) + 1;
        if (size == 7)
            size = getBits(8) + 7;
        else if (size == 8)
            size = getBits(16);
        RecReader r;
        for (uint32_t i = 0; i < size; i++) r.b.push_back(static_cast<uint8_t>(getBits(8)));
        uint32_t num = lastFilter;
        // Flag 0x80 carries a number: 0 drops every filter, pending ones too, and n selects filter
        // n - 1.
        if (first & 0x80) {
            const uint32_t n = r.var();
            if (n == 0) {
                programs.clear();
                oldFilterLengths.clear();
                pending.clear();
                num = 0;
            } else {
                num = n - 1;
            }
        }
        // num may equal the count, which defines a new filter, but not exceed it.
        if (num > programs.size() || num > oldFilterLengths.size()) {
            fail("filter number too large");
            return false;
        }
        lastFilter = num;
        const bool isNew = num == programs.size();
        if (isNew) {
            programs.push_back(-1);
            oldFilterLengths.push_back(0);
        }
        Pending p;
        uint32_t offset = r.var();
        // The offset counts from the current output position, plus 258 under flag 0x40.
        if (first & 0x40) offset += 258;
        p.start = history.size() - fileStart + offset;
        // Without flag 0x20 the length is the last one this filter number used.
        p.length = (first & 0x20) ? r.var() : oldFilterLengths[num];
        oldFilterLengths[num] = p.length;
        memset(p.r, 0, sizeof(p.r));
        p.r[3] = 0x3C000;
        p.r[4] = p.length;
        // Flag 0x10 gives a 7-bit mask; bit i means a value for r[i] follows, in index order. A
        // value for r[4] replaces the length that run() uses.
        if (first & 0x10) {
            const uint32_t m = r.bits(7);
            for (int i = 0; i < 7; i++)
                if (m & (1u << i)) p.r[i] = r.var();
        }
        // A new filter carries its bytecode. It is recognised only if byte 0 is the XOR of the
        // rest and the size and CRC match a standard signature; otherwise kind -1, which fails
        // only when run.
        if (isNew) {
            const uint32_t codeSize = r.var();
            if (codeSize == 0 || codeSize >= 0x10000) {
                fail("bad code size");
                return false;
            }
            std::vector<uint8_t> code(codeSize);
            for (auto& c : code) c = static_cast<uint8_t>(r.bits(8));
            uint8_t x = 0;
            for (size_t i = 1; i < code.size(); i++) x ^= code[i];
            int kind = -1;
            if (x == code[0]) {
                const uint32_t crc = Crc32::checksumOf(code.data(), code.size());
                for (int k = 0; k < filters::kKinds; k++) {
                    uint32_t len, c;
                    filters::standardSignature(static_cast<filters::Kind>(k), &len, &c);
                    if (len == codeSize && c == crc) kind = k;
                }
            }
            programs[num] = kind;
        }
        if (first & 0x08) {
            fail("user data not expected");
            return false;
        }
        // The parser read beyond the copied record bytes.
        if (r.pos > r.b.size() * 8) {
            fail("record overrun");
            return false;
        }
        p.kind = programs[num];
        pending.push_back(p);
        return true;
    }

    void run(const Pending& f, std::vector<uint8_t>& block) {
        // The block length passed is r[4], and start is the file-relative position; kind 1 passes
        // the flag as true.
        if (f.kind == 0 || f.kind == 1) {
            filters::decodeX86(block.data(), f.r[4], static_cast<uint32_t>(f.start), f.kind == 1);
        } else if (f.kind == 2) {
            std::vector<uint8_t> out(block.size());
            // Kinds 2-4 refuse blocks of 0x1E000 or more and write into a fresh buffer that
            // replaces the block.
            if (f.r[4] >= 0x1E000) {
                fail("delta block too long");
                return;
            }
            filters::decodeDelta(block.data(), f.r[4], f.r[0], out.data());
            block.swap(out);
        } else if (f.kind == 3 || f.kind == 4) {
            if (f.r[4] >= 0x1E000) {
                fail("picture or sound block too long");
                return;
            }
            std::vector<uint8_t> out(block.size());
            if (f.kind == 3) {
                // Kind 3 passes r[0] - 3 and r[1]; kinds 2 and 4 pass r[0].
                filters::decodeRgb(block.data(), f.r[4], f.r[0] - 3, f.r[1], out.data());
            } else {
                filters::decodeAudio(block.data(), f.r[4], f.r[0], out.data());
            }
            block.swap(out);
        } else {
            fail("unknown filter program");
        }
    }
};
