/*
 * Checks the filter programs that the LZ decoder runs. Each test builds a compressed stream with
 * LzStreamBuilder, places filter records carrying oracleBytecode programs in front of a block,
 * decodes it with decodeLzStream, and compares the result with one of two things. The first is a
 * plain reference transform applied to a copy of the block (referenceX86, referenceItanium). The
 * second is the original data, when the block was produced by the matching encoder (deltaEncode,
 * rgbEncode, audioEncode, escape). Further tests cover variable-length numbers, program
 * identification, register overrides, chained and reused records, resets, unknown programs,
 * malformed records and blocks near the end of the window.
 */
#include "unpack/filter_vm.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "tests/support/lz_decode.h"
#include "tests/support/lz_stream_builder.h"
#include "tests/support/test_bit_writer.h"
#include "unpack/lz_decoder.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A fixed seed makes every test input the same on each run, so a failure reproduces exactly.
Bytes makeRandomBytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes out(n);
    for (auto& c : out) c = static_cast<uint8_t>(rng());
    return out;
}

// A stream: literals before, one filter record per entry, the block, literals after.
Bytes filteredStream(const Bytes& before, const std::vector<FilterRecord>& records,
                     const Bytes& block, const Bytes& after) {
    // The order of calls is the stream layout: tables first, then the prefix, then the records,
    // then the block they cover. Each record's block therefore starts where `before` ends, which
    // is why callers pass before.size() as the reference file position (777, 4100).
    LzStreamBuilder b;
    b.tables();
    b.literals(before);
    for (const FilterRecord& r : records) b.filter(encodeFilterRecord(r));
    b.literals(block);
    b.literals(after);
    b.endOfFile();
    return b.finish();
}

// Number defaults to 0 and the program is the oracle bytecode for the filter; every other field
// keeps its FilterRecord default.
FilterRecord recordBytes(TestFilter filter, uint32_t length, int number = 0) {
    FilterRecord r;
    r.number = number;
    r.blockLength = length;
    r.code = oracleBytecode(filter);
    return r;
}

Bytes concat(const Bytes& a, const Bytes& b, const Bytes& c = {}) {
    Bytes out = a;
    out.insert(out.end(), b.begin(), b.end());
    out.insert(out.end(), c.begin(), c.end());
    return out;
}

// Only the top byte is widened to uint32_t before its shift. A byte of 0x80 or more shifted left
// 24 as a promoted int would overflow the signed range.
uint32_t getLe32(const Bytes& d, size_t i) {
    return d[i] | d[i + 1] << 8 | d[i + 2] << 16 | static_cast<uint32_t>(d[i + 3]) << 24;
}
// Writes v little-endian, the inverse of getLe32.
void putWord32(Bytes& d, size_t i, uint32_t v) {
    for (int k = 0; k < 4; k++) d[i + k] = static_cast<uint8_t>(v >> (8 * k));
}

// The x86 transform written plainly over a copy of the block.
Bytes referenceX86(Bytes d, uint32_t filePos, bool jumps, size_t limit) {
    // An opcode is examined only while four operand bytes fit before limit, so an operand never
    // crosses it. With limit 5 only byte 0 is tested, and with limit 4 or less nothing changes.
    for (size_t i = 0; i + 4 < limit;) {
        const uint8_t b = d[i++];
        if (b == 0xE8 || (jumps && b == 0xE9)) {
            // The operand's own position (one past the opcode) in the file, kept to 32 bits. For
            // example, filePos 777 and an opcode at block byte 0 give 778.
            const int64_t offset = static_cast<uint32_t>(i + filePos);
            const int32_t a = static_cast<int32_t>(getLe32(d, i));
            // Negative operands get 0x1000000 added only when adding the offset would make them
            // non-negative. Operands in [0, 0x1000000) have the offset subtracted, for example 5
            // at offset 778 becomes 0xFFFFFCFB. All other operands stay as they are.
            if (a < 0) {
                if (static_cast<int32_t>(static_cast<uint32_t>(a) +
                                         static_cast<uint32_t>(offset)) >= 0) {
                    putWord32(d, i, static_cast<uint32_t>(a) + 0x1000000);
                }
            } else if (a < 0x1000000) {
                putWord32(d, i, static_cast<uint32_t>(a - offset));
            }
            // The four operand bytes are skipped whether or not they changed, so an E8 inside an
            // operand is never taken as an opcode.
            i += 4;
        }
    }
    return d;
}

// Bundle bits one at a time.
uint32_t bundleField(const Bytes& d, size_t at, int pos, int count) {
    // Bit k of the result is bit pos+k of the 16-byte bundle at `at`, counting from the lowest bit
    // of each byte upward.
    uint32_t v = 0;
    for (int k = 0; k < count; k++) v |= ((d[at + (pos + k) / 8] >> ((pos + k) % 8)) & 1u) << k;
    return v;
}
// Writes the bits in the same layout bundleField reads and leaves every other bit of the bundle
// untouched.
void setBundleField(Bytes& d, size_t at, int pos, int count, uint32_t v) {
    for (int k = 0; k < count; k++) {
        uint8_t& byte = d[at + (pos + k) / 8];
        const uint8_t bit = static_cast<uint8_t>(1u << ((pos + k) % 8));
        byte = static_cast<uint8_t>(((v >> k) & 1) ? byte | bit : byte & ~bit);
    }
}

// The bundle counter starts at the block's file position divided by 16. For filePos 4100 that is
// 256, even though 4100 is not itself a multiple of 16.
Bytes referenceItanium(Bytes d, uint32_t filePos) {
    static const int kMask[16] = {4, 4, 6, 6, 0, 0, 7, 7, 4, 4, 0, 0, 4, 4, 0, 0};
    uint32_t bundle = filePos >> 4;
    // A bundle is processed only while more than 21 bytes remain from its start. For the 647-byte
    // test block, the bundles at 0..624 are handled and the last 7 bytes are left alone.
    for (size_t i = 0; i + 21 < d.size(); i += 16, bundle++) {
        // Template is the low five bits of the first byte. Values below 16 give a negative t and
        // the bundle is skipped.
        const int t = (d[i] & 0x1F) - 16;
        if (t < 0) continue;
        for (int s = 0; s < 3; s++) {
            // Bit s of the table entry for this template decides whether slot s is examined.
            if (!(kMask[t] & (1 << s))) continue;
            // A 5-bit template followed by three 41-bit slots fills the 128 bits, so slot s starts
            // at bit 41*s+5.
            const int p = s * 41 + 5;
            if (bundleField(d, i, p + 37, 4) != 5) continue;
            // The 20-bit field is reduced by the bundle number modulo 2^20, so an underflow wraps
            // within the field instead of touching neighbouring bits.
            setBundleField(d, i, p + 13, 20, (bundleField(d, i, p + 13, 20) - bundle) & 0xFFFFF);
        }
    }
    return d;
}

// Encoders whose output the transforms must turn back into the original.
Bytes deltaEncode(const Bytes& d, uint32_t channels) {
    // Output is planar: every byte of channel 0, then channel 1, and so on. Each byte is the
    // previous byte of its channel minus the current one, starting from 0. For example, channel
    // bytes 10 and 13 code as 246 and 253.
    Bytes out;
    for (uint32_t ch = 0; ch < channels; ch++) {
        uint8_t prev = 0;
        for (size_t i = ch; i < d.size(); i += channels) {
            out.push_back(static_cast<uint8_t>(prev - d[i]));
            prev = d[i];
        }
    }
    return out;
}

// Width is in bytes here. Until a whole row plus one pixel lies behind i there is no up-left
// neighbour, so the previous byte of the channel is the prediction.
uint8_t rgbPredict(const Bytes& img, size_t i, uint32_t width, uint32_t prev) {
    if (i < width + 3) return static_cast<uint8_t>(prev);
    const int u = img[i - width];
    const int ul = img[i - width - 3];
    // Of prev, up and up-left, the one nearest to prev+up-upleft is chosen, with ties going to
    // prev and then to up.
    const int pred = static_cast<int>(prev) + u - ul;
    const int pa = abs(pred - static_cast<int>(prev));
    const int pb = abs(pred - u);
    const int pc = abs(pred - ul);
    if (pa <= pb && pa <= pc) return static_cast<uint8_t>(prev);
    return static_cast<uint8_t>(pb <= pc ? u : ul);
}

// First, from posR on, R and B of each pixel become R-G and B-G; bytes before posR are left as
// they are. Then each channel is stored planar as prediction minus value, with predictions taken
// from that transformed buffer in its interleaved layout.
Bytes rgbEncode(const Bytes& img, uint32_t width, uint32_t posR) {
    Bytes pre = img;
    for (size_t i = posR; i + 2 < pre.size(); i += 3) {
        pre[i] = static_cast<uint8_t>(img[i] - img[i + 1]);
        pre[i + 2] = static_cast<uint8_t>(img[i + 2] - img[i + 1]);
    }
    Bytes out;
    for (size_t ch = 0; ch < 3; ch++) {
        uint32_t prev = 0;
        for (size_t i = ch; i < pre.size(); i += 3) {
            out.push_back(static_cast<uint8_t>(rgbPredict(pre, i, width, prev) - pre[i]));
            prev = pre[i];
        }
    }
    return out;
}

// Each channel is predicted from its last byte and its three last deltas, weighted by k1..k3 over
// 8, and stored as prediction minus value. dif adds up the error each single-step change of a
// coefficient would have caused.
Bytes audioEncode(const Bytes& d, uint32_t channels) {
    Bytes out;
    for (uint32_t ch = 0; ch < channels; ch++) {
        int prevByte = 0, prevDelta = 0, d1 = 0, d2 = 0, d3 = 0, k1 = 0, k2 = 0, k3 = 0;
        long dif[7] = {};
        int n = 0;
        for (size_t i = ch; i < d.size(); i += channels, n++) {
            // The order matters: d3 takes the old d2, and d2 is built from the old d1 before d1 is
            // overwritten.
            d3 = d2;
            d2 = prevDelta - d1;
            d1 = prevDelta;
            const int pred =
                static_cast<int>(((8u * prevByte + k1 * d1 + k2 * d2 + k3 * d3) >> 3) & 0xFF);
            const int value = d[i];
            const int cur = (pred - value) & 0xFF;
            out.push_back(static_cast<uint8_t>(cur));
            // The delta is kept as a signed 8-bit difference, so a step from 250 to 5 counts as
            // +11, not -245.
            prevDelta = static_cast<int8_t>(value - prevByte);
            prevByte = value;
            const int dd = static_cast<int8_t>(cur) * 8;
            const int terms[7] = {dd, dd - d1, dd + d1, dd - d2, dd + d2, dd - d3, dd + d3};
            for (int j = 0; j < 7; j++) dif[j] += abs(terms[j]);
            // The check also fires at n == 0, when dif holds only the first sample. After that it
            // fires every 32 samples, and the sums restart each time.
            if (n % 32 == 0) {
                int best = 0;
                for (int j = 1; j < 7; j++) {
                    if (dif[j] < dif[best]) best = j;
                }
                for (long& x : dif) x = 0;
                // The bounds allow a coefficient to range from -17 to 16.
                if (best == 1 && k1 >= -16) k1--;
                if (best == 2 && k1 < 16) k1++;
                if (best == 3 && k2 >= -16) k2--;
                if (best == 4 && k2 < 16) k2++;
                if (best == 5 && k3 >= -16) k3--;
                if (best == 6 && k3 < 16) k3++;
            }
        }
    }
    return out;
}

// Byte 2 becomes 2,2. Control bytes and most bytes at 0xE0 or above become 2 followed by b+32,
// taken modulo 256, so 0x05 becomes 2,0x25 and 0xF0 becomes 2,0x10.
Bytes escape(const Bytes& d) {
    Bytes out;
    for (uint8_t b : d) {
        if (b == 2) {
            out.push_back(2);
            out.push_back(2);
        } else if (b < 0x20 || (b >= 0xE0 && b != 0xE2)) {  // 2, b + 32 (never 2, 2)
            out.push_back(2);
            out.push_back(static_cast<uint8_t>(b + 32));
        } else {
            out.push_back(b);
        }
    }
    return out;
}

// Data with many E8/E9 operands of every kind.
Bytes x86Data(size_t n, uint32_t seed) {
    // About one byte in seven is E8 or E9. A walk with random steps of 1 to 9 then gives the
    // opcodes it lands on an operand near one of the boundary values around the transform's ranges
    // and the sign bit.
    std::mt19937 rng(seed);
    Bytes d(n);
    for (auto& c : d) c = static_cast<uint8_t>(rng() % 7 == 0 ? 0xE8 + rng() % 2 : rng());
    for (size_t i = 0; i + 5 < n; i += 1 + rng() % 9) {
        if (d[i] != 0xE8 && d[i] != 0xE9) continue;
        static const uint32_t kOperands[] = {0,          5,          0x00FFFFFF,
                                             0x01000000, 0xFFFFFFFF, 0xFFFFFF00,
                                             0x80000000, 0x7FFFFFFF, 0xFF000000};
        putWord32(d, i + 1, kOperands[rng() % 9] + (rng() % 3 == 0 ? 0 : rng() % 64));
    }
    return d;
}

}  // namespace

// Each value is written with putTestVarNumber and read back in order. The last check makes sure
// the reader consumed exactly the bits written, no more and no fewer.
TEST(FilterVm, ReadsVariableLengthNumbers) {
    const uint32_t kValues[] = {0,      1,       15,      16,         255,        256,
                                0xFFFF, 0x10000, 0x3C000, 0xFFFFFF00, 0xFFFFFFFF, 0x12345678};
    TestBitWriter w;
    for (uint32_t v : kValues) putTestVarNumber(w, v);
    // 01 then four zero bits: 0xFFFFFF00 | the next 8 bits
    w.put(1, 2);
    w.put(0, 4);
    w.put(0x42, 8);
    const Bytes bytes = w.finish();
    BitReader reader;
    reader.setData(bytes.data(), static_cast<uint32_t>(bytes.size()));
    for (uint32_t v : kValues) EXPECT_EQ(FilterVm::readVarNumber(reader), v);
    EXPECT_EQ(FilterVm::readVarNumber(reader), 0xFFFFFF42u);
    EXPECT_EQ(static_cast<size_t>(reader.bytePos * 8 + reader.bitPos), w.bitsWritten());
}

// Flipping the lowest bit of the last byte must be enough for identifyFilter to reject each
// standard program.
TEST(FilterVm, IdentifiesStandardProgramsByLengthAndCrc) {
    const std::pair<TestFilter, StandardFilter> kPrograms[] = {
        {TestFilter::X86Calls, StandardFilter::X86Calls},
        {TestFilter::X86CallsJumps, StandardFilter::X86CallsJumps},
        {TestFilter::Itanium, StandardFilter::Itanium},
        {TestFilter::Delta, StandardFilter::Delta},
        {TestFilter::Rgb, StandardFilter::Rgb},
        {TestFilter::Audio, StandardFilter::Audio},
        {TestFilter::Unescape, StandardFilter::Unescape},
    };
    for (const auto& [test, expected] : kPrograms) {
        Bytes code = oracleBytecode(test);
        EXPECT_EQ(identifyFilter(code.data(), static_cast<uint32_t>(code.size())), expected);
        code.back() ^= 1;
        EXPECT_EQ(identifyFilter(code.data(), static_cast<uint32_t>(code.size())),
                  StandardFilter::None);
    }
}

// Sizes 1 to 6 cover blocks too short to hold any opcode with its operand and blocks just long
// enough. The trailing E8 in `after` shows the transform stops at the block end.
TEST(FilterVm, X86TransformsMatchReference) {
    for (bool jumps : {false, true}) {
        for (size_t size : {1u, 4u, 5u, 6u, 100u, 5000u}) {
            const Bytes before = makeRandomBytes(777, 1);
            const Bytes block = x86Data(size, static_cast<uint32_t>(size));
            const Bytes after = {0xE8, 1, 2, 3, 4, 5};
            const TestFilter f = jumps ? TestFilter::X86CallsJumps : TestFilter::X86Calls;
            const Bytes packed =
                filteredStream(before, {recordBytes(f, static_cast<uint32_t>(size))}, block, after);
            const Bytes expected = concat(before, referenceX86(block, 777, jumps, size), after);
            EXPECT_EQ(decodeLzStream(packed, expected.size()), expected) << jumps << " " << size;
        }
    }
}

// The reference uses file position 0 because nothing precedes the block. Its limit of 50 leaves
// the other 250 bytes as they are.
TEST(FilterVm, RegisterValuesReplaceDefaults) {
    // R[4] = 50: only the first 50 bytes of the 300-byte block are converted.
    const Bytes block = x86Data(300, 3);
    FilterRecord r = recordBytes(TestFilter::X86Calls, 300);
    r.registers = {{4, 50}};
    const Bytes expected = referenceX86(block, 0, false, 50);
    EXPECT_EQ(decodeLzStream(filteredStream({}, {r}, block, {}), 300), expected);
}

// The block length, 16*40+7, leaves a partial bundle at the end.
TEST(FilterVm, ItaniumTransformMatchesReference) {
    Bytes block = makeRandomBytes(16 * 40 + 7, 4);
    // Make every template and opcode field likely to match.
    for (size_t i = 0; i + 16 <= block.size(); i += 16) {
        // The first byte cycles the template through 16..31. The slot fields are 5 in two of every
        // three slots and 4 in the rest, so slots that match and slots that do not both occur.
        block[i] = static_cast<uint8_t>(0x10 | (i / 16 % 16));
        for (int s = 0; s < 3; s++)
            setBundleField(block, i, s * 41 + 5 + 37, 4, (i / 16 + s) % 3 ? 5 : 4);
    }
    // A 4100-byte prefix puts the block at a file position that is not a multiple of 16.
    const Bytes before = makeRandomBytes(4100, 5);
    const Bytes packed = filteredStream(
        before, {recordBytes(TestFilter::Itanium, static_cast<uint32_t>(block.size()))}, block, {});
    const Bytes expected = concat(before, referenceItanium(block, 4100));
    EXPECT_EQ(decodeLzStream(packed, expected.size()), expected);
}

// Register 0 holds the channel count for delta and audio. For RGB, register 0 holds the row width
// in bytes plus 3 (60*3 becomes 183, 99 becomes 102) and register 1 holds posR. Unescape takes no
// registers.
TEST(FilterVm, DeltaRgbAudioAndUnescapeUndoTheirEncoders) {
    struct Case {
        const char* name;
        TestFilter filter;
        Bytes original;
        Bytes coded;
        std::vector<std::pair<int, uint32_t>> registers;
    };
    // Smooth data keeps deltas and predictions small, while noisy data exercises wrap-around in
    // every encoder.
    Bytes smooth(3000);
    for (size_t i = 0; i < smooth.size(); i++) {
        smooth[i] = static_cast<uint8_t>(128 + 100 * sin(i * 0.05) + (i * 7 % 5));
    }
    const Bytes noisy = makeRandomBytes(3001, 6);
    std::vector<Case> cases = {
        {"delta 1", TestFilter::Delta, smooth, deltaEncode(smooth, 1), {{0, 1}}},
        {"delta 3", TestFilter::Delta, noisy, deltaEncode(noisy, 3), {{0, 3}}},
        {"delta 7", TestFilter::Delta, smooth, deltaEncode(smooth, 7), {{0, 7}}},
        {"rgb", TestFilter::Rgb, smooth, rgbEncode(smooth, 60 * 3, 0), {{0, 60 * 3 + 3}, {1, 0}}},
        {"rgb posR 2", TestFilter::Rgb, noisy, rgbEncode(noisy, 99, 2), {{0, 102}, {1, 2}}},
        {"audio 1", TestFilter::Audio, smooth, audioEncode(smooth, 1), {{0, 1}}},
        {"audio 2", TestFilter::Audio, noisy, audioEncode(noisy, 2), {{0, 2}}},
        {"audio 4", TestFilter::Audio, smooth, audioEncode(smooth, 4), {{0, 4}}},
        {"unescape", TestFilter::Unescape, noisy, escape(noisy), {}},
    };
    for (const Case& c : cases) {
        FilterRecord r = recordBytes(c.filter, static_cast<uint32_t>(c.coded.size()));
        r.registers = c.registers;
        const Bytes before = {'h', 'e', 'a', 'd'};
        const Bytes after = {'t', 'a', 'i', 'l'};
        const Bytes expected = concat(before, c.original, after);
        EXPECT_EQ(decodeLzStream(filteredStream(before, {r}, c.coded, after), expected.size()),
                  expected)
            << c.name;
    }
}

// Delta here uses two channels. The expected output is referenceX86 of the original, because the
// delta record restores the original before the x86 record transforms it.
TEST(FilterVm, ChainedFiltersRunOnTheOutputBefore) {
    // Delta first, then x86 calls over the delta output of the same block.
    const Bytes original = x86Data(2000, 7);
    FilterRecord delta = recordBytes(TestFilter::Delta, 2000, 0);
    delta.registers = {{0, 2}};
    FilterRecord x86 = recordBytes(TestFilter::X86Calls, 2000, 1);
    const Bytes expected = referenceX86(original, 0, false, 2000);
    EXPECT_EQ(decodeLzStream(filteredStream({}, {delta, x86}, deltaEncode(original, 2), {}), 2000),
              expected);
}

// The second record carries no number, no length and no code, so it must reuse program 0 with
// length 600. Its block begins at file position 600, right after block1.
TEST(FilterVm, LaterRecordsReuseProgramNumberAndLength) {
    const Bytes block1 = x86Data(600, 8);
    const Bytes block2 = x86Data(600, 9);
    LzStreamBuilder b;
    b.tables();
    b.filter(encodeFilterRecord(recordBytes(TestFilter::X86Calls, 600)));
    b.literals(block1);
    FilterRecord again;  // no number, no length, no code: filter 0 with length 600
    again.hasLength = false;
    b.filter(encodeFilterRecord(again));
    b.literals(block2);
    b.endOfFile();
    const Bytes expected =
        concat(referenceX86(block1, 0, false, 600), referenceX86(block2, 600, false, 600));
    EXPECT_EQ(decodeLzStream(b.finish(), 1200), expected);
}

// The x86 record's block would start 100 bytes on. The reset record drops it, so only delta runs
// over the first 100 bytes and the x86 block comes out unchanged.
TEST(FilterVm, NumberZeroForgetsPendingFilters) {
    const Bytes block = x86Data(500, 10);
    LzStreamBuilder b;
    b.tables();
    FilterRecord ahead = recordBytes(TestFilter::X86Calls, 500);
    ahead.offset = 100;  // its block starts 100 bytes on
    b.filter(encodeFilterRecord(ahead));
    FilterRecord reset = recordBytes(TestFilter::Delta, 100);
    reset.number = -1;
    reset.resetAll = true;
    reset.registers = {{0, 1}};
    b.filter(encodeFilterRecord(reset));
    const Bytes first = makeRandomBytes(100, 11);
    b.literals(deltaEncode(first, 1));
    b.literals(block);
    b.endOfFile();
    EXPECT_EQ(decodeLzStream(b.finish(), 600), concat(first, block));
}

// The unknown program is built so its first byte is the XOR of the rest. badCheck spoils that
// first byte of a standard program. In both cases the block and the two bytes after it must pass
// through unchanged.
TEST(FilterVm, ProgramsThatAreNotStandardLeaveTheBlock) {
    Bytes unknown = makeRandomBytes(64, 12);
    uint8_t check = 0;
    for (size_t i = 1; i < unknown.size(); i++) check ^= unknown[i];
    unknown[0] = check;
    Bytes badCheck = oracleBytecode(TestFilter::X86Calls);
    badCheck[0] ^= 0x10;
    for (const Bytes& code : {unknown, badCheck}) {
        FilterRecord r;
        r.number = 0;
        r.blockLength = 300;
        r.code = code;
        const Bytes block = x86Data(300, 13);
        EXPECT_EQ(decodeLzStream(filteredStream({}, {r}, block, {1, 2}), 302),
                  concat(block, {1, 2}));
    }
}

// Each record here is malformed: raw code size 0, code size 65536, user data size 65536, or a
// number past any filter defined so far. Decoding must end at the record, so the output is only
// the 200 prefix bytes even though 300 are requested.
TEST(FilterVm, FailedRecordsStopDecodingAndRunNothing) {
    struct Case {
        const char* name;
        FilterRecord record;
    };
    FilterRecord noCode = recordBytes(TestFilter::X86Calls, 100);
    noCode.code.clear();
    noCode.rawCodeSize = true;
    noCode.codeSize = 0;
    FilterRecord hugeCode = noCode;
    hugeCode.codeSize = 0x10000;
    FilterRecord hugeData = recordBytes(TestFilter::X86Calls, 100);
    hugeData.hasUserData = true;
    hugeData.rawDataSize = true;
    hugeData.dataSize = 0x10000;
    FilterRecord unknownNumber = recordBytes(TestFilter::X86Calls, 100, 3);
    const Case kCases[] = {{"code size 0", noCode},
                           {"code size 65536", hugeCode},
                           {"user data 65536", hugeData},
                           {"number past the known ones", unknownNumber}};
    const Bytes before = x86Data(200, 14);
    for (const Case& c : kCases) {
        LzStreamBuilder b;
        b.tables();
        b.literals(before);
        b.filter(encodeFilterRecord(c.record));
        b.literals(x86Data(100, 15));
        b.endOfFile();
        EXPECT_EQ(decodeLzStream(b.finish(), 300), before) << c.name;
    }
}

// Blocks near the window end: one that wraps to the window start, and one that is still
// incomplete when the window is first flushed (the flush stops in front of it).
TEST(FilterVm, BlocksAroundTheWindowEnd) {
    for (const uint32_t before : {100u, 500u}) {
        LzStreamBuilder b;
        b.tables();
        Bytes expected = makeRandomBytes(1000, 16);
        b.literals(expected);
        // Long matches of up to 255 bytes copied from 1000 back fill the stream up to `before`
        // bytes short of kWindowSize. A remainder under 3 bytes is written as single literals
        // instead of a match.
        const size_t target = kWindowSize - before;
        while (expected.size() < target) {
            const uint32_t length =
                static_cast<uint32_t>(std::min<size_t>(255, target - expected.size()));
            if (length < 3) {
                b.literal(7);
                expected.push_back(7);
                continue;
            }
            ASSERT_TRUE(b.longMatch(length, 1000));
            for (uint32_t i = 0; i < length; i++) {
                // Mirrors the match by copying from 1000 bytes back, one byte at a time, just as
                // the decoder does.
                expected.push_back(expected[expected.size() - 1000]);
            }
        }
        const Bytes original = x86Data(400, 17);
        FilterRecord delta = recordBytes(TestFilter::Delta, 400);
        delta.registers = {{0, 1}};
        b.filter(encodeFilterRecord(delta));
        b.literals(deltaEncode(original, 1));
        const Bytes after = makeRandomBytes(3000, 18);
        b.literals(after);
        b.endOfFile();
        expected.insert(expected.end(), original.begin(), original.end());
        expected.insert(expected.end(), after.begin(), after.end());
        const Bytes out = decodeLzStream(b.finish(), expected.size());
        ASSERT_EQ(out.size(), expected.size());
        EXPECT_TRUE(out == expected) << before;
    }
}
