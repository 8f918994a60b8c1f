// Round trips of the method-29 encoder through the independent test decoder
// (ref_decoder.h) and, once it is merged, through the real LzDecoder.
#include "pack/lz_encoder.h"

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "pack/lz_codes.h"
#include "pack/ref_decoder.h"
#include "pack/worker_pool.h"
#include "unpack/lz_decoder.h"

namespace {

using Bytes = std::vector<uint8_t>;

class ChunkStream : public UnpackStream {
public:
    Bytes packed;
    size_t readPos = 0;
    uint32_t maxChunk = 0xFFFFFFFF;
    Bytes out;
    int32_t readPacked(void* dst, uint32_t size) override {
        size = std::min<uint32_t>(size, maxChunk);
        const size_t n = std::min<size_t>(size, packed.size() - readPos);
        memcpy(dst, packed.data() + readPos, n);
        readPos += n;
        return static_cast<int32_t>(n);
    }
    void writeUnpacked(const void* src, uint32_t size) override {
        const uint8_t* p = static_cast<const uint8_t*>(src);
        out.insert(out.end(), p, p + size);
    }
};

struct RoundTripResult {
    size_t packedSize = 0;
    std::vector<Bytes> packed;
};

// Compresses the files with one encoder and decodes them with both decoders.
RoundTripResult roundTrip(const std::vector<Bytes>& files, const LzOptions& opt,
                          const std::vector<std::vector<FilterSpec>>* filterLists = nullptr,
                          RefDecoder* refOut = nullptr) {
    RoundTripResult r;
    LzEncoder enc(opt);
    RefDecoder ownRef;
    RefDecoder& ref = refOut ? *refOut : ownRef;
    for (size_t i = 0; i < files.size(); i++) {
        const Bytes& f = files[i];
        const bool continues = enc.continuesGroup();
        EXPECT_EQ(continues, opt.solid && i > 0);
        Bytes p = filterLists ? enc.compressFile(f.data(), f.size(), (*filterLists)[i])
                              : enc.compressFile(f.data(), f.size());
        r.packedSize += p.size();
        r.packed.push_back(p);
        const bool solid = continues;
        const Bytes back = ref.decode(p, f.size(), solid);
        EXPECT_TRUE(ref.ok) << "file " << i << ": " << ref.error;
        EXPECT_TRUE(back == f) << "file " << i << " differs (ref decoder)";
    }
    ChunkStream stream;
    LzDecoder dec(stream);
    for (size_t i = 0; i < files.size(); i++) {
        stream.packed = r.packed[i];
        stream.readPos = 0;
        stream.out.clear();
        stream.maxChunk = (i % 2) ? 4096 : 0xFFFFFFFF;
        dec.destSize = files[i].size();
        dec.unpack(29, opt.solid && i > 0);
        EXPECT_TRUE(stream.out == files[i])
            << "file " << i << " differs (LzDecoder), got " << stream.out.size() << " of "
            << files[i].size() << " bytes";
    }
    return r;
}

Bytes randomBytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& x : b) x = static_cast<uint8_t>(rng());
    return b;
}

Bytes textBytes(size_t n, uint32_t seed) {
    static const char* words[] = {"the ",        "archive ", "window ",  "of ",       "Huffman ",
                                  "code ",       "and ",     "a ",       "distance ", "length ",
                                  "filter ",     "block ",   "table ",   "is ",       "to ",
                                  "compressed ", "data ",    "stream, ", "file. ",    "\n"};
    std::mt19937 rng(seed);
    std::string s;
    while (s.size() < n) s += words[rng() % 20];
    s.resize(n);
    return Bytes(s.begin(), s.end());
}

LzOptions opts(int level, bool solid = false, bool filters = true) {
    LzOptions o;
    o.level = level;
    o.solid = solid;
    o.filters = filters;
    return o;
}

TEST(LzEncoder, EmptyAndTinyFiles) {
    for (int level = 1; level <= 5; level++) {
        roundTrip({Bytes{}}, opts(level));
        roundTrip({Bytes{'a'}}, opts(level));
        roundTrip({Bytes{'a', 'b'}}, opts(level));
        roundTrip({Bytes{'a', 'a', 'a'}}, opts(level));
        roundTrip({Bytes(5, 0)}, opts(level));
    }
}

TEST(LzEncoder, RandomDataAllLevels) {
    const Bytes data = randomBytes(200000, 1);
    for (int level = 1; level <= 5; level++) {
        const RoundTripResult r = roundTrip({data}, opts(level));
        EXPECT_LT(r.packedSize, data.size() + data.size() / 100 + 100) << level;
    }
}

TEST(LzEncoder, TextAllLevels) {
    const Bytes data = textBytes(300000, 2);
    size_t prev = SIZE_MAX;
    for (int level = 1; level <= 5; level++) {
        const RoundTripResult r = roundTrip({data}, opts(level));
        EXPECT_LT(r.packedSize, data.size() / 3) << level;
        EXPECT_LE(r.packedSize, prev + prev / 50) << level;  // higher levels are not notably worse
        prev = r.packedSize;
    }
}

TEST(LzEncoder, OptimalParsingNotWorseThanLazyOnRegularData) {
    // Data where one copy followed by many exact repeats of it beats many short copies that
    // are each cheaper on their own: the optimal parse must not stop at the cheaper step.
    auto numberedLines = [](uint32_t first, uint32_t count) {
        std::string s;
        for (uint32_t i = first; i < first + count; i++) s += std::to_string(i) + "\n";
        return Bytes(s.begin(), s.end());
    };
    auto counterRecords = [](uint32_t count) {
        Bytes b;
        for (uint32_t i = 0; i < count; i++) {
            const uint8_t rec[12] = {static_cast<uint8_t>(i),
                                     static_cast<uint8_t>(i >> 8),
                                     0,
                                     0,
                                     'R',
                                     'E',
                                     'C',
                                     ':',
                                     0x11,
                                     0x22,
                                     static_cast<uint8_t>(i % 3),
                                     0};
            b.insert(b.end(), rec, rec + sizeof(rec));
        }
        return b;
    };
    const struct {
        const char* name;
        Bytes data;
    } cases[] = {
        {"numbered lines", numberedLines(1, 40000)},
        {"six-digit numbered lines", numberedLines(300000, 30000)},
        {"records with a counter", counterRecords(30000)},
    };
    for (const auto& c : cases) {
        const size_t lazy = roundTrip({c.data}, opts(3)).packedSize;
        for (int level : {4, 5}) {
            const size_t optimal = roundTrip({c.data}, opts(level)).packedSize;
            EXPECT_LE(optimal, lazy + lazy / 50)
                << c.name << ", level " << level << " against level 3";
        }
    }
}

TEST(LzEncoder, RunsAndZeros) {
    Bytes data(500000, 0);
    for (size_t i = 100000; i < 200000; i++) data[i] = 'x';
    for (size_t i = 300000; i < 300100; i++) data[i] = static_cast<uint8_t>(i);
    for (int level = 1; level <= 5; level++) {
        const RoundTripResult r = roundTrip({data}, opts(level));
        EXPECT_LT(r.packedSize, 2000u) << level;
    }
}

TEST(LzEncoder, LongRepeatsAtAllDistances) {
    // A random block repeated at growing distances up to the window size: every
    // distance slot and both length bonuses.
    Bytes data;
    const Bytes unit = randomBytes(3000, 3);
    std::mt19937 rng(4);
    const Bytes filler = randomBytes(4300000, 5);
    size_t fillPos = 0;
    for (uint32_t gap :
         {1u,    2u,    3u,    5u,     9u,     17u,     40u,     100u,    300u,    1000u,
          5000u, 8190u, 8200u, 20000u, 70000u, 200000u, 262000u, 263000u, 600000u, 1500000u}) {
        data.insert(data.end(), unit.begin(), unit.begin() + 50 + rng() % 400);
        data.insert(data.end(), filler.begin() + fillPos, filler.begin() + fillPos + gap);
        fillPos += gap;
    }
    for (int level : {1, 3, 5}) {
        RefDecoder ref;
        const RoundTripResult r = roundTrip({data}, opts(level), nullptr, &ref);
        EXPECT_GT(ref.symbolCount[271 + 27], 0u) << "no long-length symbol " << level;
    }
}

TEST(LzEncoder, SymbolRangesAreAllUsed) {
    // Crafted: short matches (length 2 at distances up to 256), old distances reused in
    // turn, exact repeats of the last match, long matches with low-distance repeats.
    std::mt19937 rng(6);
    Bytes data;
    const Bytes base = randomBytes(1 << 16, 7);
    data.insert(data.end(), base.begin(), base.end());
    auto copyFrom = [&](size_t d, int n) {
        for (int k = 0; k < n; k++) data.push_back(data[data.size() - d]);
    };
    auto noise = [&](int n) {
        for (int k = 0; k < n; k++) data.push_back(static_cast<uint8_t>(rng()));
    };
    for (int round = 0; round < 3000; round++) {
        switch (round % 5) {
            case 0:
                copyFrom(1 + rng() % 256, 2);
                break;  // short match
            case 1:
                copyFrom(1000 + (rng() % 4) * 777, 6);
                break;  // a few distances in turn
            case 2: {   // the same match twice
                const size_t d = 3000 + rng() % 3000;
                copyFrom(d, 9);
                noise(1);
                copyFrom(d, 9);
                break;
            }
            case 3: {  // the last distance again with another length
                const size_t d = 3000 + rng() % 3000;
                copyFrom(d, 7);
                noise(1);
                copyFrom(d, 5);
                break;
            }
            default:
                break;
        }
        noise(1 + rng() % 3);
    }
    // Long distances that all share the low 4 bits: the low-distance repeat code.
    for (int round = 0; round < 400; round++) {
        copyFrom(16 * (1000 + rng() % 3000) + 5, 12);
        noise(2);
    }
    for (int level = 1; level <= 5; level++) {
        RefDecoder ref;
        roundTrip({data}, opts(level), nullptr, &ref);
        if (level >= 3) {
            for (int s = 258; s <= 270; s++)
                EXPECT_GT(ref.symbolCount[s], 0u) << "symbol " << s << " level " << level;
            EXPECT_GT(ref.low16Count, 0u) << level;
        }
    }
}

TEST(LzEncoder, ManyBlocksWithChangingStatistics) {
    Bytes data;
    for (int i = 0; i < 8; i++) {
        const Bytes part = (i % 2) ? textBytes(150000, 10 + i) : randomBytes(40000, 20 + i);
        data.insert(data.end(), part.begin(), part.end());
    }
    for (int level : {1, 3, 5}) {
        RefDecoder ref;
        roundTrip({data}, opts(level), nullptr, &ref);
        // New tables where the kind of data changes, and not at every piece of the split
        // (the data are a few hundred of them).
        EXPECT_GE(ref.relativeHeaders + ref.absoluteHeaders, 8u) << level;
        EXPECT_LE(ref.relativeHeaders + ref.absoluteHeaders, 24u) << level;
        EXPECT_GT(ref.relativeHeaders, 0u) << level;
    }
}

TEST(LzEncoder, WindowWrapBeyondFourMegabytes) {
    // 9 MB: text with repeats of content from about 4 MB back and far more.
    Bytes data = textBytes(3000000, 30);
    const Bytes noise = randomBytes(1500000, 31);
    data.insert(data.end(), noise.begin(), noise.end());
    data.insert(data.end(), data.begin(), data.begin() + 2000000);
    const Bytes more = textBytes(2500000, 32);
    data.insert(data.end(), more.begin(), more.end());
    roundTrip({data}, opts(3));
    roundTrip({data}, opts(1));
}

TEST(LzEncoder, SolidMultiFile) {
    std::vector<Bytes> files;
    files.push_back(textBytes(100000, 40));
    files.push_back(textBytes(100000, 40));  // identical: matches into the previous file
    files.push_back(Bytes{});
    files.push_back(randomBytes(5000, 41));
    files.push_back(Bytes(10, 'z'));
    files.push_back(textBytes(3000, 42));
    files.push_back(randomBytes(5000, 41));
    files.push_back(textBytes(5000000, 43));  // wraps the window
    files.push_back(textBytes(20000, 43));
    for (int level : {1, 3}) {
        const RoundTripResult solid = roundTrip(files, opts(level, true));
        const RoundTripResult single = roundTrip(files, opts(level, false));
        EXPECT_LT(solid.packed[1].size(), 2000u) << level;
        EXPECT_LT(solid.packedSize, single.packedSize) << level;
    }
}

TEST(LzEncoder, ResetStartsANewSolidGroup) {
    LzEncoder enc(opts(3, true));
    const Bytes a = textBytes(50000, 44), b = textBytes(50000, 44);
    EXPECT_FALSE(enc.continuesGroup());
    const Bytes pa = enc.compressFile(a.data(), a.size());
    EXPECT_TRUE(enc.continuesGroup());
    enc.reset();
    EXPECT_FALSE(enc.continuesGroup());
    const Bytes pb = enc.compressFile(b.data(), b.size());
    EXPECT_EQ(pa, pb);  // the same data after a reset packs the same way
    RefDecoder ref;
    EXPECT_TRUE(ref.decode(pb, b.size(), false) == b);
}

TEST(LzEncoder, SolidManySmallFilesKeepTables) {
    std::vector<Bytes> files;
    for (int i = 0; i < 60; i++) files.push_back(textBytes(200 + i * 37, 50 + i));
    const RoundTripResult r = roundTrip(files, opts(3, true));
    // Most continuation files should reuse the tables in force (no header).
    size_t small = 0;
    for (size_t i = 1; i < r.packed.size(); i++) small += r.packed[i].size() < files[i].size() / 2;
    EXPECT_GT(small, 30u);
}

Bytes fakeExecutable(size_t size, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b(size);
    for (auto& x : b) x = static_cast<uint8_t>(rng() % 16);
    b[0] = 'M';
    b[1] = 'Z';
    b[0x3C] = 0x80;
    b[0x3D] = b[0x3E] = b[0x3F] = 0;
    memcpy(&b[0x80], "PE\0\0", 4);
    b[0x86] = b[0x87] = 0;  // no section table: all of it is taken for code
    // Calls to a few hundred function addresses, as relative operands.
    std::vector<uint32_t> targets;
    for (int i = 0; i < 300; i++) targets.push_back(rng() % size);
    for (size_t i = 0x200; i + 5 < size; i += 5 + rng() % 12) {
        b[i] = rng() % 3 ? 0xE8 : 0xE9;
        const uint32_t rel = targets[rng() % targets.size()] - static_cast<uint32_t>(i + 5);
        memcpy(&b[i + 1], &rel, 4);
    }
    return b;
}

TEST(LzEncoder, X86FilterOnExecutables) {
    const Bytes exe = fakeExecutable(700000, 60);  // several filter blocks
    LzEncoder probe(opts(3));
    probe.compressFile(exe.data(), exe.size());
    ASSERT_FALSE(probe.lastFilters().empty());
    EXPECT_EQ(probe.lastFilters()[0].kind, filters::Kind::X86E8);
    const RoundTripResult with = roundTrip({exe}, opts(3));
    const RoundTripResult without = roundTrip({exe}, opts(3, false, false));
    EXPECT_LT(with.packedSize, without.packedSize * 9 / 10);
    // Solid: the filter program is reused by the second executable.
    roundTrip({exe, fakeExecutable(300000, 61), textBytes(1000, 1), exe}, opts(2, true));
}

TEST(LzEncoder, X86FilterOnCodeSectionsOnly) {
    // Code at 0x400, then a section of smooth 16-bit samples (a resource): the code gets
    // x86 blocks, all of it; the samples delta blocks, as in any file.
    constexpr uint32_t kCodePos = 0x400, kCodeSize = 300000, kDataSize = 200000;
    Bytes exe = fakeExecutable(kCodePos + kCodeSize + kDataSize, 65);
    exe[0x86] = 2;
    exe[0x94] = 0xE0;  // the optional header's size
    exe[0x95] = 0;
    // Section rows: raw size at +16, raw position at +20, characteristics at +36.
    const uint32_t rows[2][3] = {{kCodeSize, kCodePos, 0x60000020},
                                 {kDataSize, kCodePos + kCodeSize, 0x40000040}};
    for (int i = 0; i < 2; i++) {
        uint8_t* row = &exe[0x80 + 24 + 0xE0 + 40 * i];
        memcpy(row + 16, &rows[i][0], 4);
        memcpy(row + 20, &rows[i][1], 4);
        memcpy(row + 36, &rows[i][2], 4);
    }
    for (uint32_t i = 0; i < kDataSize / 2; i++) {
        const int v = static_cast<int>(12000 * sin(i * 0.01));
        exe[kCodePos + kCodeSize + 2 * i] = static_cast<uint8_t>(v);
        exe[kCodePos + kCodeSize + 2 * i + 1] = static_cast<uint8_t>(v >> 8);
    }
    LzEncoder probe(opts(3));
    probe.compressFile(exe.data(), exe.size());
    uint64_t x86Bytes = 0, deltaBytes = 0;
    for (const FilterSpec& f : probe.lastFilters()) {
        if (f.kind == filters::Kind::X86E8) {
            EXPECT_GE(f.start, kCodePos);
            EXPECT_LE(f.start + f.length, kCodePos + kCodeSize);
            x86Bytes += f.length;
        } else {
            EXPECT_EQ(f.kind, filters::Kind::Delta);
            EXPECT_GE(f.start, kCodePos + kCodeSize);
            deltaBytes += f.length;
        }
    }
    EXPECT_EQ(x86Bytes, kCodeSize);
    EXPECT_GT(deltaBytes, kDataSize / 2);
    roundTrip({exe}, opts(3));
    roundTrip({exe, fakeExecutable(300000, 66), exe}, opts(4, true));
}

TEST(LzEncoder, X86FilterBlocksAcrossWindowFlushes) {
    // 5 MB: the decoder's window fills while filter blocks are pending.
    const Bytes exe = fakeExecutable(5200000, 62);
    roundTrip({exe}, opts(1));
    std::vector<Bytes> files = {textBytes(3000000, 63), fakeExecutable(2500000, 64)};
    roundTrip(files, opts(1, true));
}

TEST(LzEncoder, ExplicitFiltersE8AndChains) {
    const Bytes exe = fakeExecutable(200000, 70);
    std::vector<std::vector<FilterSpec>> lists(1);
    FilterSpec e8;
    e8.kind = filters::Kind::X86E8;
    e8.start = 1000;
    e8.length = 50000;
    FilterSpec delta;
    delta.kind = filters::Kind::Delta;
    delta.start = 1000;
    delta.length = 50000;
    delta.channels = 3;
    FilterSpec e8e9 = e8;
    e8e9.kind = filters::Kind::X86E8E9;
    e8e9.start = 60000;
    e8e9.length = 3;  // too short to change anything
    FilterSpec e8e9b = e8e9;
    e8e9b.start = 60003;
    e8e9b.length = 100000;
    lists[0] = {e8, delta, e8e9, e8e9b};  // e8 then delta on one block: a chain
    for (int level : {1, 4}) {
        roundTrip({exe}, opts(level), &lists);
        LzEncoder enc(opts(level));
        enc.compressFile(exe.data(), exe.size(), lists[0]);
        EXPECT_EQ(enc.lastFilters().size(), 4u);
    }
    // Filters across solid files, and a reused number with a new block length.
    std::vector<std::vector<FilterSpec>> lists2 = {lists[0], {e8e9b, delta}, {}};
    lists2[1][1].start = 170000;
    lists2[1][1].length = 20000;
    roundTrip({exe, exe, exe}, opts(3, true), &lists2);
}

TEST(LzEncoder, DeltaFilterOnSamples) {
    Bytes wave(400000);
    for (size_t i = 0; i < wave.size() / 4; i++) {
        const int l = static_cast<int>(9000 * sin(i * 0.003) + 300 * sin(i * 0.21));
        const int r = static_cast<int>(7000 * cos(i * 0.002) + 200 * sin(i * 0.33));
        wave[4 * i] = static_cast<uint8_t>(l);
        wave[4 * i + 1] = static_cast<uint8_t>(l >> 8);
        wave[4 * i + 2] = static_cast<uint8_t>(r);
        wave[4 * i + 3] = static_cast<uint8_t>(r >> 8);
    }
    LzEncoder probe(opts(3));
    probe.compressFile(wave.data(), wave.size());
    EXPECT_FALSE(probe.lastFilters().empty());
    const RoundTripResult with = roundTrip({wave}, opts(3));
    const RoundTripResult without = roundTrip({wave}, opts(3, false, false));
    EXPECT_LT(with.packedSize, without.packedSize);
}

// A 24-bit bitmap with some noise: rows padded to 4 bytes.
Bytes fakeBitmap(int32_t width, int32_t height, uint32_t seed) {
    std::mt19937 rng(seed);
    const uint32_t stride = (static_cast<uint32_t>(width) * 3 + 3) & ~3u;
    Bytes b(54 + stride * static_cast<uint32_t>(height), 0);
    const auto put = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; i++) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put(2, static_cast<uint32_t>(b.size()));
    put(10, 54);
    put(14, 40);
    put(18, static_cast<uint32_t>(width));
    put(22, static_cast<uint32_t>(height));
    b[26] = 1;
    b[28] = 24;
    for (int32_t y = 0; y < height; y++) {
        for (int32_t x = 0; x < width; x++) {
            uint8_t* p = &b[54 + static_cast<uint32_t>(y) * stride + static_cast<uint32_t>(x) * 3];
            // Stripes that change fast along a row but slowly down the columns.
            const double v = 100 + 60 * sin(x * 0.9) + 40 * cos(x * 2.3) + y * 0.2;
            p[0] = static_cast<uint8_t>(v + rng() % 3);
            p[1] = static_cast<uint8_t>(v * 0.8 + 30 + rng() % 3);
            p[2] = static_cast<uint8_t>(v * 0.6 + 60 + rng() % 3);
        }
    }
    return b;
}

// 16-bit stereo PCM of two tones with a little noise.
Bytes fakeWave(size_t frames, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b(44 + frames * 4, 0);
    const auto put = [&](size_t at, uint32_t v, int n) {
        for (int i = 0; i < n; i++) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    memcpy(&b[0], "RIFF", 4);
    put(4, static_cast<uint32_t>(b.size() - 8), 4);
    memcpy(&b[8], "WAVEfmt ", 8);
    put(16, 16, 4);
    put(20, 1, 2);
    put(22, 2, 2);
    put(24, 44100, 4);
    put(28, 44100 * 4, 4);
    put(32, 4, 2);
    put(34, 16, 2);
    memcpy(&b[36], "data", 4);
    put(40, static_cast<uint32_t>(frames * 4), 4);
    for (size_t i = 0; i < frames; i++) {
        const int l = static_cast<int>(8000 * sin(i * 0.031) + 2000 * sin(i * 0.173)) + rng() % 64;
        const int r = static_cast<int>(6000 * sin(i * 0.047) + 1500 * cos(i * 0.121)) + rng() % 64;
        put(44 + 4 * i, static_cast<uint32_t>(l), 2);
        put(46 + 4 * i, static_cast<uint32_t>(r), 2);
    }
    return b;
}

// Pictures and sound get their own transforms, which both decoders undo, and which
// pack them smaller than without filters; solid groups mix them with other files.
TEST(LzEncoder, PictureAndSoundFilters) {
    const Bytes bmp = fakeBitmap(517, 300, 5);   // rows of 1551 + 1 bytes: left to delta
    const Bytes bmp2 = fakeBitmap(515, 300, 5);  // rows of 1545 + 3 bytes
    const Bytes wav = fakeWave(150000, 6);
    const auto count = [](const Bytes& file, filters::Kind kind) {
        LzEncoder probe(opts(3));
        probe.compressFile(file.data(), file.size());
        size_t used = 0;
        for (const FilterSpec& f : probe.lastFilters()) used += f.kind == kind ? 1 : 0;
        return used;
    };
    EXPECT_EQ(count(bmp, filters::Kind::Rgb), 0u);
    EXPECT_GT(count(bmp2, filters::Kind::Rgb), 0u);
    EXPECT_GT(count(wav, filters::Kind::Audio), 0u);
    for (const Bytes* file : {&bmp2, &wav}) {
        const RoundTripResult with = roundTrip({*file}, opts(3));
        const RoundTripResult without = roundTrip({*file}, opts(3, false, false));
        EXPECT_LT(with.packedSize * 100, without.packedSize * 95)
            << (file == &wav ? "sound" : "picture");
    }
    roundTrip({textBytes(20000, 7), bmp2, wav, bmp, bmp2}, opts(5, true));
    // Every file of a non-solid archive starts without filters: their programs come again.
    roundTrip({wav, bmp2, wav, bmp2}, opts(3));
    // A picture that ends before its header says: the blocks stop at the end of the file.
    const Bytes cut(bmp2.begin(), bmp2.begin() + 200001);
    roundTrip({cut}, opts(1));
}

TEST(LzEncoder, RandomizedSolidGroupsWithRandomFilters) {
    std::mt19937 rng(90);
    for (int round = 0; round < 12; round++) {
        const int count = 1 + rng() % 5;
        std::vector<Bytes> files;
        std::vector<std::vector<FilterSpec>> lists;
        for (int f = 0; f < count; f++) {
            const size_t n = rng() % 4 == 0 ? rng() % 20 : rng() % 120000;
            Bytes data =
                rng() % 2 ? textBytes(n, rng()) : fakeExecutable(std::max<size_t>(n, 0x200), rng());
            if (rng() % 3 == 0 && !files.empty())
                data.insert(data.end(), files[0].begin(), files[0].end());
            std::vector<FilterSpec> specs;
            const int nf = rng() % 5;
            for (int k = 0; k < nf; k++) {
                FilterSpec sp;
                sp.kind = static_cast<filters::Kind>(rng() % 3);
                sp.start = data.empty() ? 0 : static_cast<uint32_t>(rng() % data.size());
                sp.length = 1 + rng() % 40000;
                sp.channels = 1 + rng() % 8;
                specs.push_back(sp);
                if (rng() % 3 == 0) {  // chain a second filter on the same block
                    FilterSpec second = sp;
                    second.kind = static_cast<filters::Kind>(rng() % 3);
                    specs.push_back(second);
                }
            }
            files.push_back(std::move(data));
            lists.push_back(std::move(specs));
        }
        roundTrip(files, opts(1 + rng() % 5, rng() % 2 == 0), &lists);
    }
}

TEST(LzEncoder, RandomizedMixtures) {
    std::mt19937 rng(80);
    for (int round = 0; round < 30; round++) {
        Bytes data;
        const int parts = 1 + rng() % 6;
        for (int p = 0; p < parts; p++) {
            const size_t n = rng() % 30000;
            switch (rng() % 4) {
                case 0: {
                    const Bytes b = randomBytes(n, rng());
                    data.insert(data.end(), b.begin(), b.end());
                    break;
                }
                case 1: {
                    const Bytes b = textBytes(n, rng());
                    data.insert(data.end(), b.begin(), b.end());
                    break;
                }
                case 2:
                    data.insert(data.end(), n, static_cast<uint8_t>(rng()));
                    break;
                default:
                    if (!data.empty()) {
                        const size_t from = rng() % data.size();
                        const size_t len = std::min(n, data.size() - from);
                        for (size_t k = 0; k < len; k++) data.push_back(data[from + k]);
                    }
            }
        }
        roundTrip({data}, opts(1 + round % 5, false));
    }
}

// Each file's packed bytes as the encoder hands them to its sink.
class FileSink : public LzSink {
public:
    std::vector<Bytes> files{Bytes()};
    void packedBytes(const uint8_t* data, size_t size) override {
        files.back().insert(files.back().end(), data, data + size);
    }
    void fileDone() override { files.emplace_back(); }
};

// Feeds the files in pieces of `piece` bytes, as the packer does, and returns what each
// file packed to.
std::vector<Bytes> packStreamed(const std::vector<Bytes>& files, LzOptions opt, WorkerPool* pool,
                                size_t piece) {
    opt.pool = pool;
    FileSink sink;
    LzEncoder enc(opt, &sink);
    for (const Bytes& f : files) {
        enc.beginFile(f.size());
        for (size_t at = 0; at < f.size(); at += piece) {
            enc.write(f.data() + at, std::min(piece, f.size() - at));
        }
        enc.endFile();
    }
    enc.finish();
    sink.files.pop_back();
    return sink.files;
}

// Decodes packed files in order with the installer's decoder, solid or not.
void expectDecodes(const std::vector<Bytes>& packed, const std::vector<Bytes>& files, bool solid,
                   const char* what) {
    ASSERT_EQ(packed.size(), files.size()) << what;
    ChunkStream stream;
    LzDecoder dec(stream);
    for (size_t i = 0; i < files.size(); i++) {
        stream.packed = packed[i];
        stream.readPos = 0;
        stream.out.clear();
        stream.maxChunk = 65536;
        dec.destSize = files[i].size();
        dec.unpack(29, solid && i > 0);
        EXPECT_TRUE(stream.out == files[i]) << what << ": file " << i << " differs";
    }
}

// Chunks are parsed apart, each with the window before it as its history, and joined into
// one stream. Whatever the threads and the pieces the data come in, the bytes are the
// same, and the installer decodes them: files larger than a chunk and than the window,
// chunk ends inside filter blocks, files that start and end inside a chunk.
TEST(LzEncoder, ChunksGiveOneStreamForAnyThreadsAndPieces) {
    struct Case {
        int level;
        bool solid;
        size_t chunk;
        size_t scale;  // bytes of the larger files
    };
    const Case kCases[] = {
        {1, true, 1 << 20, 4300000}, {2, false, 300000, 700000}, {3, true, 300000, 700000},
        {4, false, 150000, 300000},  {5, true, 150000, 300000},
    };
    WorkerPool two(2), three(3);
    for (const Case& c : kCases) {
        std::vector<Bytes> files;
        files.push_back(textBytes(c.scale, 1));
        files.push_back(fakeExecutable(c.scale / 3, 2));
        files.push_back(Bytes());
        files.push_back(randomBytes(c.scale / 20, 3));
        files.push_back(textBytes(777, 4));
        Bytes again(files[0].begin(), files[0].begin() + static_cast<ptrdiff_t>(c.scale / 4));
        again.insert(again.end(), files[1].begin(), files[1].end());
        files.push_back(again);  // copies from far back, across files when solid
        LzOptions opt = opts(c.level, c.solid);
        opt.chunkSize = c.chunk;
        const std::vector<Bytes> one = packStreamed(files, opt, nullptr, size_t(1) << 30);
        const std::string what = "-m" + std::to_string(c.level) + (c.solid ? " solid" : "");
        expectDecodes(one, files, c.solid, what.c_str());
        EXPECT_TRUE(packStreamed(files, opt, &two, 65537) == one) << what << ", 2 threads";
        if (c.scale > c.chunk * 2) {
            EXPECT_TRUE(packStreamed(files, opt, &three, 1000003) == one) << what << ", 3 threads";
        }
        if (!c.solid) {  // a file packs the same alone as among others
            const Bytes alone = packStreamed({files[5]}, opt, nullptr, 4096)[0];
            EXPECT_TRUE(alone == one[5]) << what;
        }
    }
}

// A solid group is cut into an even number of equal chunks near 12 MB, none under 1 MB,
// so that two threads finish together; the cut follows from the size alone.
TEST(LzEncoder, SolidChunksComeInEvenEqualParts) {
    constexpr uint64_t kMB = uint64_t(1) << 20;
    struct Case {
        uint64_t bytes;
        uint64_t chunks;  // how many chunks of chunkSizeFor(bytes) hold them
    };
    const Case kCases[] = {
        {0, 0},           {1, 1},
        {2 * kMB - 1, 2}, {2 * kMB, 2},
        {30 * kMB, 2},    {36 * kMB, 4},
        {75 * kMB, 6},    {147 * kMB + 12345, 12},
        {1 << 30, 86},    {uint64_t(10) << 30, 854},
    };
    for (const Case& c : kCases) {
        const uint64_t chunk = chunkSizeFor(c.bytes);
        EXPECT_GE(chunk, kMB) << c.bytes;
        EXPECT_LE(chunk, 18 * kMB) << c.bytes;
        EXPECT_EQ((c.bytes + chunk - 1) / chunk, c.chunks) << c.bytes;
    }
}

// The slot of a distance, computed, matches the table of slot bases.
TEST(LzCodes, DistanceSlotsMatchTheirBases) {
    const lz::CodeTables& t = lz::Codes();
    for (uint32_t x = 0; x < lz::kMaxDist; x++) {
        const int s = t.distSlot(x);
        const uint32_t base = kDistanceSlots.base[s];
        ASSERT_TRUE(base <= x && x - base < (1u << kDistanceSlots.bits[s])) << x;
    }
}

}  // namespace
