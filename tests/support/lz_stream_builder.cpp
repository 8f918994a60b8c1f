// Test helper: writing method-29 LZ streams and filter records.
#include "tests/support/lz_stream_builder.h"

#include <assert.h>

#include "base/crc32.h"

namespace {

// Same length codes as the decoder: code i covers kLengthBase[i] through kLengthBase[i] + 2^bits -
// 1.
const uint32_t kLengthBase[28] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  10,  12,  14,  16,  20,
                                  24, 28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224};
const uint32_t kLengthBits[28] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                  2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
const uint32_t kShortBase[8] = {0, 4, 8, 16, 32, 64, 128, 192};
const uint32_t kShortBits[8] = {2, 2, 3, 4, 5, 6, 6, 6};

// (s - 2) / 2 equals the decoder's (s - 4) / 2 + 1, so slot 10 has 4 bits and base 32.
uint32_t slotBits(int s) { return s >= 48 ? 18 : s >= 34 ? 16 : s >= 4 ? (s - 2) / 2 : 0; }
uint32_t slotBase(int s) {
    uint32_t base = 0;
    for (int i = 0; i < s; i++) base += 1u << slotBits(i);
    return base;
}

// Index of the length code for value, or -1.
int lengthCode(uint32_t value) {
    // Picks the highest base not above value and fails if value exceeds that code's range: 255 is
    // code 27 (224 + 31), while 256 gives -1.
    for (int i = 27; i >= 0; i--) {
        if (value >= kLengthBase[i]) {
            return value - kLengthBase[i] < (1u << kLengthBits[i]) ? i : -1;
        }
    }
    return -1;
}

}  // namespace

// Codes go by length, then by symbol order: counting up within a length and doubling between
// lengths. Lengths {2,1,2} give codes 2, 0 and 3; symbols of length 0 keep 0 unused.
std::vector<uint32_t> canonicalCodes(const std::vector<uint8_t>& lengths) {
    std::vector<uint32_t> codes(lengths.size(), 0);
    uint32_t next = 0;
    for (int n = 1; n <= 15; n++) {
        for (size_t s = 0; s < lengths.size(); s++) {
            if (lengths[s] == n) codes[s] = next++;
        }
        next <<= 1;
    }
    return codes;
}

// The reverse of RecReader::var, using the shortest form; 0xFFFFFF00 and above use the 14-bit
// form.
void putTestVarNumber(TestBitWriter& w, uint32_t v) {
    if (v < 16) {
        w.put(0, 2);
        w.put(v, 4);
    } else if (v < 256) {
        w.put(1, 2);
        w.put(v, 8);
    } else if (v >= 0xFFFFFF00) {
        w.put(1, 2);
        w.put(0, 4);
        w.put(v & 0xFF, 8);
    } else if (v < 0x10000) {
        w.put(2, 2);
        w.put(v, 16);
    } else {
        w.put(3, 2);
        w.put(v, 32);
    }
}

// Builds bytecode of the given length whose byte 0 is the XOR of the rest and whose CRC is crc.
// The other bytes follow i * 37 + 11 and bytes 1..6 are free; both the XOR and the CRC change
// linearly with the free bits, so a solution is found by elimination.
std::vector<uint8_t> forgeBytecode(uint32_t length, uint32_t crc) {
    // The check byte and the CRC are affine in the message bits: fix all bytes but 1..6,
    // derive byte 0 from the others and solve the 32 CRC equations over GF(2).
    if (length < 8) return {};
    const int kFree = 48;
    auto build = [length](uint64_t freeBits) {
        std::vector<uint8_t> code(length);
        for (uint32_t i = 1; i < length; i++) code[i] = static_cast<uint8_t>(i * 37 + 11);
        for (int i = 0; i < 6; i++) code[1 + i] = static_cast<uint8_t>(freeBits >> (8 * i));
        uint8_t check = 0;
        for (uint32_t i = 1; i < length; i++) check ^= code[i];
        code[0] = check;
        return code;
    };
    auto crcOf = [&](uint64_t freeBits) {
        const std::vector<uint8_t> code = build(freeBits);
        return Crc32::checksumOf(code.data(), code.size());
    };
    const uint32_t c0 = crcOf(0);
    // Rows: (column value, bit mask of unknowns) for Gaussian elimination on columns.
    std::vector<std::pair<uint32_t, uint64_t>> basis;
    for (int j = 0; j < kFree; j++) {
        uint32_t col = crcOf(uint64_t{1} << j) ^ c0;
        uint64_t combo = uint64_t{1} << j;
        for (const auto& [v, m] : basis) {
            // True exactly when v's leading bit is set in col, so the XOR clears that bit.
            if ((col ^ v) < col) {
                col ^= v;
                combo ^= m;
            }
        }
        if (col != 0) basis.emplace_back(col, combo);
        // keep basis sorted by leading bit, descending, for the reduction above
        for (size_t k = basis.size(); k > 1 && basis[k - 1].first > basis[k - 2].first; k--) {
            std::swap(basis[k - 1], basis[k - 2]);
        }
    }
    // Reducing the target over the basis sums the free-bit masks that produce it; the assert needs
    // the target to lie in their span.
    uint32_t want = crc ^ c0;
    uint64_t x = 0;
    for (const auto& [v, m] : basis) {
        if ((want ^ v) < want) {
            want ^= v;
            x ^= m;
        }
    }
    assert(want == 0);
    return build(x);
}

// Each filter gets bytecode forged to a fixed size and CRC pair.
std::vector<uint8_t> oracleBytecode(TestFilter filter) {
    switch (filter) {
        case TestFilter::X86Calls:
            return forgeBytecode(53, 0xAD576887);
        case TestFilter::X86CallsJumps:
            return forgeBytecode(57, 0x3CD7E57E);
        case TestFilter::Itanium:
            return forgeBytecode(120, 0x3769893F);
        case TestFilter::Delta:
            return forgeBytecode(29, 0x0E06077D);
        case TestFilter::Rgb:
            return forgeBytecode(149, 0x1C2C5DC8);
        case TestFilter::Audio:
            return forgeBytecode(216, 0xBC85E701);
        case TestFilter::Unescape:
            return forgeBytecode(40, 0x46B9C560);
    }
    return {};
}

// Flag bits match readFilterRecord; the low 3 bits stay zero for LzStreamBuilder::filter to fill.
// The number is stored plus 1, with 0 for resetAll, and the offset minus 258 under that flag.
std::vector<uint8_t> encodeFilterRecord(const FilterRecord& r) {
    uint8_t first = 0;
    if (r.number >= 0 || r.resetAll) first |= 0x80;
    if (r.offsetPlus258) first |= 0x40;
    if (r.hasLength) first |= 0x20;
    if (!r.registers.empty()) first |= 0x10;
    if (r.hasUserData) first |= 0x08;
    TestBitWriter w;
    if (r.resetAll) {
        putTestVarNumber(w, 0);
    } else if (r.number >= 0) {
        putTestVarNumber(w, static_cast<uint32_t>(r.number) + 1);
    }
    putTestVarNumber(w, r.offset - (r.offsetPlus258 ? 258 : 0));
    if (r.hasLength) putTestVarNumber(w, r.blockLength);
    if (!r.registers.empty()) {
        uint32_t mask = 0;
        for (const auto& [reg, value] : r.registers) mask |= 1u << reg;
        w.put(mask, 7);
        // Register values are written in index order, however the caller listed them.
        for (int i = 0; i < 7; i++) {
            for (const auto& [reg, value] : r.registers) {
                if (reg == i) putTestVarNumber(w, value);
            }
        }
    }
    // rawCodeSize lets the stated code size differ from the bytes written; the same goes for
    // rawDataSize.
    if (!r.code.empty() || r.rawCodeSize) {
        putTestVarNumber(w, r.rawCodeSize ? r.codeSize : static_cast<uint32_t>(r.code.size()));
        for (uint8_t b : r.code) w.putByte(b);
    }
    if (r.hasUserData) {
        putTestVarNumber(w, r.rawDataSize ? r.dataSize : static_cast<uint32_t>(r.userData.size()));
        for (uint8_t b : r.userData) w.putByte(b);
    }
    std::vector<uint8_t> out = w.finish(0);
    out.insert(out.begin(), first);
    return out;
}

// Lengths 9/6/5/5 over 299/60/17/28 symbols; previous starts at zero, like the decoder after an
// absolute header.
LzStreamBuilder::LzStreamBuilder()
    : mainLengths(299, 9),
      distanceLengths(60, 6),
      lowLengths(17, 5),
      repeatLengths(28, 5),
      previous(404, 0) {}

// Writes the two header bits and gives all 20 bit-length symbols length 5, so symbol s is the
// 5-bit value s. Each length is sent as a delta mod 16: previous 9 and new 7 give 14, and (14 + 9)
// & 15 = 7.
void LzStreamBuilder::tables(bool relative) {
    w.alignByte();
    w.putBit(0);
    w.putBit(relative ? 1 : 0);
    // Length code: all 20 symbols 5 bits long.
    for (int i = 0; i < 20; i++) w.put(5, 4);
    std::vector<uint8_t> all;
    all.insert(all.end(), mainLengths.begin(), mainLengths.end());
    all.insert(all.end(), distanceLengths.begin(), distanceLengths.end());
    all.insert(all.end(), lowLengths.begin(), lowLengths.end());
    all.insert(all.end(), repeatLengths.begin(), repeatLengths.end());
    assert(all.size() == 404);
    for (size_t i = 0; i < 404; i++) {
        const uint32_t base = relative ? previous[i] : 0;
        w.put((all[i] - base) & 15, 5);  // with flat 5-bit codes, symbol s is code s
    }
    previous = all;
    mainCodes = canonicalCodes(mainLengths);
    distanceCodes = canonicalCodes(distanceLengths);
    lowCodes = canonicalCodes(lowLengths);
    repeatCodes = canonicalCodes(repeatLengths);
    // Symbols use these copies, so changing mainLengths and the others takes effect only at the
    // next tables() call.
    mainCodeLengths = mainLengths;
    distanceCodeLengths = distanceLengths;
    lowCodeLengths = lowLengths;
    repeatCodeLengths = repeatLengths;
    // Matches the decoder, which clears the low-repeat state with every table read.
    lowRepeats = 0;
    prevLow = 0;
}

void LzStreamBuilder::symbol(const std::vector<uint32_t>& codes,
                             const std::vector<uint8_t>& lengths, uint32_t s) {
    // A symbol is written only if it has a nonzero length in the current tables.
    assert(s < codes.size() && lengths[s] != 0);
    w.put(codes[s], lengths[s]);
}

void LzStreamBuilder::literal(uint8_t b) { mainSymbol(b); }

void LzStreamBuilder::literals(const std::vector<uint8_t>& bytes) {
    for (uint8_t b : bytes) literal(b);
}

void LzStreamBuilder::literals(const char* text) {
    while (*text != 0) literal(static_cast<uint8_t>(*text++));
}

// Returns false without writing when the match can't be coded. For distance 0x2000 and length 10,
// the bonus is 1 and the length value 6 gives symbol 277; the decoder adds 3 and the bonus to get
// back 10.
bool LzStreamBuilder::longMatch(uint32_t length, uint32_t distance, bool useLowRepeat) {
    if (distance == 0 || distance > 0x400000) return false;
    const uint32_t bonus = (distance >= 0x2000) + (distance >= 0x40000);
    if (length < 3 + bonus) return false;
    const int code = lengthCode(length - bonus - 3);
    if (code < 0) return false;
    int slot = 59;
    while (slotBase(slot) > distance - 1) slot--;
    const uint32_t extra = distance - 1 - slotBase(slot);
    const uint32_t bits = slotBits(slot);
    const uint32_t low = extra & 15;
    // Above slot 9, a pending or requested low repeat makes the decoder add prevLow, so the low
    // nibble must equal it; pending repeats take priority over useLowRepeat.
    if (slot > 9) {
        const bool implicit = lowRepeats > 0;
        if ((implicit || useLowRepeat) && low != prevLow) return false;
    }
    mainSymbol(271 + code);
    if (kLengthBits[code] != 0) w.put(length - bonus - 3 - kLengthBase[code], kLengthBits[code]);
    symbol(distanceCodes, distanceCodeLengths, slot);
    if (slot <= 9) {
        if (bits != 0) w.put(extra, bits);
        return true;
    }
    if (bits > 4) w.put(extra >> 4, bits - 4);
    if (lowRepeats > 0) {
        lowRepeats--;
    } else if (useLowRepeat) {
        symbol(lowCodes, lowCodeLengths, 16);
        lowRepeats = 15;
    } else {
        symbol(lowCodes, lowCodeLengths, low);
        prevLow = low;
    }
    return true;
}

// Uses the highest base not above distance - 1. Distance 20 gives symbol 266 with extra 3 in 4
// bits; distances above 256 fail.
bool LzStreamBuilder::shortMatch(uint32_t distance) {
    for (int i = 7; i >= 0; i--) {
        if (distance >= kShortBase[i] + 1) {
            const uint32_t extra = distance - 1 - kShortBase[i];
            if (extra >= (1u << kShortBits[i])) return false;
            mainSymbol(263 + i);
            w.put(extra, kShortBits[i]);
            return true;
        }
    }
    return false;
}

// Length 13 gives value 11, code 9 (base 10, 1 bit) and extra bit 1.
bool LzStreamBuilder::oldDistance(int index, uint32_t length) {
    if (length < 2) return false;
    const int code = lengthCode(length - 2);
    if (code < 0) return false;
    mainSymbol(259 + index);
    symbol(repeatCodes, repeatCodeLengths, code);
    if (kLengthBits[code] != 0) w.put(length - 2 - kLengthBase[code], kLengthBits[code]);
    return true;
}

void LzStreamBuilder::repeatLast() { mainSymbol(258); }

// The size counts bytes after the first. 1-6 are stored as size - 1; 7-262 as 6 and a byte;
// anything else, 0 included, as 7 and 16 bits.
void LzStreamBuilder::filter(const std::vector<uint8_t>& record) {
    mainSymbol(257);
    const uint32_t size = static_cast<uint32_t>(record.size()) - 1;
    uint8_t first = record[0] & 0xF8;
    if (size >= 1 && size <= 6) {
        w.putByte(first | static_cast<uint8_t>(size - 1));
    } else if (size >= 7 && size < 7 + 256) {
        w.putByte(first | 6);
        w.putByte(static_cast<uint8_t>(size - 7));
    } else {
        w.putByte(first | 7);
        w.put(size, 16);
    }
    for (size_t i = 1; i < record.size(); i++) w.putByte(record[i]);
}

// The decoder reads tables right after this, so tables() must come next.
void LzStreamBuilder::newTables() {
    mainSymbol(256);
    w.putBit(1);
}

// tablesNext 1 makes the decoder read fresh tables at the start of the next solid file.
void LzStreamBuilder::endOfFile(bool tablesNext) {
    mainSymbol(256);
    w.putBit(0);
    w.putBit(tablesNext ? 1 : 0);
}
