#include "unpack/lz_decoder.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "tests/support/lz_decode.h"
#include "tests/support/lz_stream_builder.h"
#include "tests/support/memory_stream.h"
#include "tests/support/test_bit_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Writes a stream and, beside it, the bytes it must decode to.
struct Script {
    LzStreamBuilder b;
    Bytes expected;

    Script() { b.tables(); }
    void literals(const Bytes& bytes) {
        b.literals(bytes);
        expected.insert(expected.end(), bytes.begin(), bytes.end());
    }
    void literals(const char* text) { literals(Bytes(text, text + strlen(text))); }
    void copy(uint32_t length, uint32_t distance) {
        for (uint32_t i = 0; i < length; i++)
            expected.push_back(expected[expected.size() - distance]);
    }
    void longMatch(uint32_t length, uint32_t distance, bool lowRepeat = false) {
        ASSERT_TRUE(b.longMatch(length, distance, lowRepeat)) << length << " " << distance;
        copy(length, distance);
    }
    void shortMatch(uint32_t distance) {
        ASSERT_TRUE(b.shortMatch(distance)) << distance;
        copy(2, distance);
    }
};

Bytes makeRandomBytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes out(n);
    for (auto& c : out) c = static_cast<uint8_t>(rng());
    return out;
}

Bytes decodeScript(Script& s, uint32_t chunk = 0x8000) {
    s.b.endOfFile();
    return decodeLzStream(s.b.finish(), s.expected.size(), chunk);
}

}  // namespace

TEST(LzDecoder, LiteralsUpToEndOfFile) {
    Script s;
    s.literals("hello, world");
    s.b.endOfFile();
    // A larger size does not make the decoder go on past the end-of-file code.
    EXPECT_EQ(decodeLzStream(s.b.finish(), 1000), s.expected);
}

TEST(LzDecoder, OtherVersionsDecodeNothing) {
    Script s;
    s.literals("abc");
    s.b.endOfFile();
    for (int version : {0, 20, 26, 28, 30, 36}) {
        MemoryStream stream(s.b.finish());
        LzDecoder decoder(stream);
        decoder.destSize = 3;
        decoder.unpack(version, false);
        EXPECT_TRUE(stream.output.empty()) << version;
        EXPECT_EQ(stream.readPos, 0u) << version;
    }
}

TEST(LzDecoder, LongMatchesOverEveryLengthAndDistanceRange) {
    struct Case {
        uint32_t length;
        uint32_t distance;
    };
    // Slots up to 9 take their extra bits whole; above 9 the low 4 bits come from the low
    // distance table. Distances from 8192 add one to the length, from 262144 two.
    const Case kCases[] = {
        {3, 1},        {4, 2},      {5, 3},      {10, 4},       {11, 5},     {18, 7},
        {40, 8},       {100, 13},   {258, 16},   {3, 17},       {6, 24},     {7, 25},
        {33, 100},     {77, 1000},  {258, 4095}, {4, 8191},     {5, 8192},   {259, 8192},
        {259, 100000}, {6, 262143}, {6, 262144}, {260, 262144}, {9, 300001},
    };
    Script s;
    s.literals(makeRandomBytes(300001, 1));
    for (const Case& c : kCases) s.longMatch(c.length, c.distance);
    EXPECT_EQ(decodeScript(s), s.expected);
}

TEST(LzDecoder, LengthBonusIsNotCodedTwice) {
    // Length 4 at distance 8192 is coded as 3, at 262144 as 2 (not codable).
    LzStreamBuilder b;
    b.tables();
    EXPECT_TRUE(b.longMatch(4, 8192));
    EXPECT_FALSE(b.longMatch(4, 262144));
    EXPECT_FALSE(b.longMatch(3, 8192));
}

TEST(LzDecoder, ShortMatchesInEveryRange) {
    Script s;
    s.literals(makeRandomBytes(300, 2));
    for (uint32_t d :
         {1u, 2u, 4u, 5u, 8u, 9u, 16u, 17u, 32u, 33u, 64u, 65u, 128u, 129u, 192u, 193u, 256u}) {
        s.shortMatch(d);
    }
    EXPECT_EQ(decodeScript(s), s.expected);
}

TEST(LzDecoder, OldDistancesMoveToTheFront) {
    Script s;
    s.literals(makeRandomBytes(5000, 3));
    // History after these: 400, 300, 200, 100 (most recent first).
    s.longMatch(5, 100);
    s.longMatch(5, 200);
    s.longMatch(5, 300);
    s.longMatch(5, 400);
    struct Use {
        int index;
        uint32_t length;
        uint32_t distance;  // expected
    };
    const Use kUses[] = {
        {2, 7, 200},    // 200, 400, 300, 100
        {0, 2, 200},    // unchanged
        {3, 9, 100},    // 100, 200, 400, 300
        {1, 257, 200},  // 200, 100, 400, 300
        {2, 30, 400},   // 400, 200, 100, 300
        {3, 4, 300},    // 300, 400, 200, 100
    };
    for (const Use& u : kUses) {
        ASSERT_TRUE(s.b.oldDistance(u.index, u.length));
        s.copy(u.length, u.distance);
    }
    // A short match pushes its distance like a long one.
    s.shortMatch(50);
    ASSERT_TRUE(s.b.oldDistance(1, 3));
    s.copy(3, 300);
    EXPECT_EQ(decodeScript(s), s.expected);
}

TEST(LzDecoder, RepeatLastMatch) {
    Script s;
    // Before any match the repeat code does nothing.
    s.b.repeatLast();
    s.literals(makeRandomBytes(2000, 4));
    s.longMatch(20, 1500);
    s.b.repeatLast();
    s.copy(20, 1500);
    ASSERT_TRUE(s.b.oldDistance(0, 6));
    s.copy(6, 1500);
    s.b.repeatLast();  // takes the length of the old-distance match
    s.copy(6, 1500);
    s.shortMatch(3);
    s.b.repeatLast();
    s.copy(2, 3);
    // The repeat does not enter the distance history: entry 1 is still 1500.
    ASSERT_TRUE(s.b.oldDistance(1, 5));
    s.copy(5, 1500);
    EXPECT_EQ(decodeScript(s), s.expected);
}

TEST(LzDecoder, LowDistanceRepeatCoversSixteenMatches) {
    Script s;
    s.literals(makeRandomBytes(70000, 5));
    s.longMatch(4, 1000 + 7);  // low bits 6 coded
    // The repeat code and then 15 matches reuse low bits 6 without a low code.
    for (int i = 0; i < 16; i++) s.longMatch(4, 1000 + 16 * i + 7, i == 0);
    EXPECT_EQ(s.b.lowRepeats, 0);
    // The 17th reads a low code again.
    s.longMatch(4, 65000 + 3);
    EXPECT_EQ(decodeScript(s), s.expected);
}

TEST(LzDecoder, NewBlockHeaderResetsLowDistanceState) {
    Script s;
    s.literals(makeRandomBytes(3000, 6));
    s.longMatch(4, 1000 + 5);         // low bits 4 (distance - 1 = 1004)
    s.longMatch(4, 2000 + 13, true);  // low bits 4, repeat for 15 more
    s.b.newTables();
    s.b.tables(true);  // relative to the same lengths: all zero deltas
    // The header cleared the repeat count and the low bits: this match reads the repeat
    // code, which now stands for 0.
    s.longMatch(4, 1600 + 1, true);
    s.longMatch(4, 2000 + 1);
    EXPECT_EQ(decodeScript(s), s.expected);
}

TEST(LzDecoder, NewTablesAbsoluteAndRelative) {
    Script s;
    s.literals("first block");
    s.b.newTables();
    // Other lengths: literals 'a'..'f' and two control codes get 3 bits, the rest vanish.
    std::vector<uint8_t> main(299, 0);
    for (int c = 'a'; c <= 'f'; c++) main[c] = 3;
    main[256] = 3;  // end of block / file needs a code
    main[257] = 3;
    s.b.mainLengths = main;
    s.b.tables(false);
    s.literals("abcdeffedcba");
    s.b.newTables();
    main[256] = 2;
    main['a'] = 2;
    main['b'] = 0;
    main['c'] = 0;
    main[257] = 0;
    s.b.mainLengths = main;
    s.b.tables(true);
    s.literals("aaafed");
    EXPECT_EQ(decodeScript(s), s.expected);
}

// Table header runs: zero runs in the 20-length list end at the 20th; runs of repeats and
// zeros never pass the 404th length.
TEST(LzDecoder, TableHeaderRunsStopAtTheirEnds) {
    TestBitWriter w;
    w.put(0, 2);  // LZ block, absolute lengths
    // Length code lengths: 0-8 zero (15, 7), 9: 2, 10-15 zero (15, 4), 16: 2, 17: 3, 18: 2,
    // 19: a zero run of 5 that stops at the 20th length.
    w.put(15, 4);
    w.put(7, 4);
    w.put(2, 4);
    w.put(15, 4);
    w.put(4, 4);
    w.put(2, 4);
    w.put(3, 4);
    w.put(2, 4);
    w.put(15, 4);
    w.put(3, 4);
    std::vector<uint8_t> lc(20, 0);
    lc[9] = 2;
    lc[16] = 2;
    lc[17] = 3;
    lc[18] = 2;
    const std::vector<uint32_t> code = canonicalCodes(lc);
    auto sym = [&](int s) { w.put(code[s], lc[s]); };
    sym(9);  // main 0 = 9
    sym(17);
    w.put(127, 7);  // repeat 138: main 1..138
    sym(17);
    w.put(106, 7);  // repeat 117: main 139..255
    sym(16);
    w.put(0, 3);  // 3 more: main 256..258 = 9
    sym(18);
    w.put(7, 3);  // 10 zeros: 259..268
    // 9 for 269..298 and distances: 30 + 60 = 90 lengths
    sym(9);
    sym(17);
    w.put(78, 7);  // 89 repeats: 269..358 = 9
    sym(18);
    w.put(7, 3);  // 10 zeros 359..368
    sym(17);
    w.put(127, 7);  // 138 repeats of 0, capped at 404
    std::vector<uint8_t> mainLengths(299, 9);
    for (int i = 259; i <= 268; i++) mainLengths[i] = 0;
    const std::vector<uint32_t> mainCodes = canonicalCodes(mainLengths);
    const Bytes text = {'r', 'u', 'n', 's', 0, 255};
    for (uint8_t c : text) w.put(mainCodes[c], 9);
    w.put(mainCodes[256], 9);
    w.put(0, 2);  // end of file
    EXPECT_EQ(decodeLzStream(w.finish(), 100), text);
}

TEST(LzDecoder, WindowWrapsAndFlushesInPieces) {
    Script s;
    s.literals(makeRandomBytes(5000, 7));
    std::mt19937 rng(8);
    while (s.expected.size() < 9 * 1024 * 1024) {
        if (rng() % 4 == 0) {
            s.literals(makeRandomBytes(1 + rng() % 40, rng()));
        } else {
            s.longMatch(3 + rng() % 255, 1 + rng() % 4999);
        }
    }
    // Matches from far behind, across the wrap of the window.
    s.longMatch(200, 4 * 1024 * 1024 - 1);
    s.longMatch(258, 3 * 1024 * 1024);
    s.b.endOfFile();
    const Bytes packed = s.b.finish();
    MemoryStream stream(packed, 1000);  // small reads: refills all the way
    auto decoder = std::make_unique<LzDecoder>(stream);
    decoder->destSize = s.expected.size();
    decoder->unpack(29, false);
    ASSERT_EQ(stream.output.size(), s.expected.size());
    const auto diff = std::mismatch(stream.output.begin(), stream.output.end(), s.expected.begin());
    EXPECT_TRUE(diff.first == stream.output.end())
        << "differs at " << diff.first - stream.output.begin();
    EXPECT_GE(stream.writeCalls, 3);
}

TEST(LzDecoder, OutputIsClampedToDestSize) {
    Script s;
    s.literals(makeRandomBytes(1000, 9));
    s.longMatch(200, 1000);
    s.b.endOfFile();
    const Bytes packed = s.b.finish();
    for (uint64_t size : {0u, 1u, 999u, 1000u, 1150u}) {
        const Bytes out = decodeLzStream(packed, size);
        ASSERT_EQ(out.size(), size);
        EXPECT_TRUE(std::equal(out.begin(), out.end(), s.expected.begin())) << size;
    }
}

TEST(LzDecoder, StopsEarlyWhenFarMoreThanDestSizeIsWritten) {
    Script s;
    s.literals(makeRandomBytes(100, 10));
    for (int i = 0; i < 60000; i++) s.longMatch(258, 100);
    s.b.endOfFile();
    const Bytes packed = s.b.finish();
    MemoryStream stream(packed);
    auto decoder = std::make_unique<LzDecoder>(stream);
    decoder->destSize = 1000;
    decoder->unpack(29, false);
    EXPECT_EQ(stream.output.size(), 1000u);
    // Decoding ended at the first flush past the size, long before the end of the data.
    EXPECT_LT(stream.readPos, packed.size());
}

TEST(LzDecoder, SolidFilesContinueWindowTablesAndDistances) {
    Script s;
    s.literals("shared dictionary text: ");
    s.longMatch(10, 24);
    s.b.endOfFile(false);  // the next file goes on with these tables
    const Bytes first = s.b.finish();
    const Bytes firstExpected = s.expected;

    LzStreamBuilder b2;
    b2.tables();  // the same tables, but not written: only the codes are needed
    TestBitWriter& w = b2.w;
    w = TestBitWriter();
    b2.oldDistance(0, 8);  // the last distance of the first file
    b2.literal('!');
    b2.longMatch(6, 35);  // reaches into the first file
    b2.endOfFile(true);   // the third file starts with tables
    const Bytes second = b2.finish();

    Bytes secondExpected;
    Bytes all = firstExpected;
    auto copy = [&](uint32_t length, uint32_t distance) {
        for (uint32_t i = 0; i < length; i++) {
            const uint8_t c = all[all.size() - distance];
            all.push_back(c);
            secondExpected.push_back(c);
        }
    };
    copy(8, 24);
    all.push_back('!');
    secondExpected.push_back('!');
    copy(6, 35);

    Script third;
    third.literals("third");
    third.b.endOfFile();

    MemoryStream stream(first);
    auto decoder = std::make_unique<LzDecoder>(stream);
    decoder->destSize = firstExpected.size();
    decoder->unpack(29, false);
    EXPECT_EQ(stream.output, firstExpected);

    stream.output.clear();
    stream.setInput(second);
    decoder->destSize = secondExpected.size();
    decoder->unpack(29, true);
    EXPECT_EQ(stream.output, secondExpected);

    stream.output.clear();
    stream.setInput(third.b.finish());
    decoder->destSize = 5;
    decoder->unpack(29, true);
    EXPECT_EQ(stream.output, third.expected);
}

TEST(LzDecoder, NonSolidFileForgetsDistances) {
    Script s;
    s.literals("0123456789");
    s.longMatch(5, 10);
    s.b.endOfFile();
    MemoryStream stream(s.b.finish());
    auto decoder = std::make_unique<LzDecoder>(stream);
    decoder->destSize = s.expected.size();
    decoder->unpack(29, false);
    EXPECT_EQ(stream.output, s.expected);

    // A non-solid file: the repeat code has no last match, so only the literal remains.
    Script t;
    t.b.repeatLast();
    t.literals("x");
    t.b.endOfFile();
    stream.output.clear();
    stream.setInput(t.b.finish());
    decoder->destSize = 1;
    decoder->unpack(29, false);
    EXPECT_EQ(stream.output, Bytes{'x'});
}

TEST(LzDecoder, DamagedStreamsStopWithoutLeavingBounds) {
    Script s;
    s.literals(makeRandomBytes(500, 11));
    s.longMatch(100, 400);
    s.b.endOfFile();
    const Bytes packed = s.b.finish(0);
    // Every truncation decodes a prefix (or garbage at the cut) and stops.
    for (size_t cut = 0; cut < packed.size(); cut += 7) {
        const Bytes part(packed.begin(), packed.begin() + cut);
        const Bytes out = decodeLzStream(part, 600, 16);
        EXPECT_LE(out.size(), 600u);
    }
    // A failing read stops at once.
    MemoryStream failing(packed);
    failing.failReads = true;
    LzDecoder decoder(failing);
    decoder.destSize = 600;
    decoder.unpack(29, false);
    EXPECT_TRUE(failing.output.empty());
}

// A repeat code as the very first length has nothing to repeat: it repeats a length of 0.
TEST(LzDecoder, RepeatCodeAtTheStartRepeatsZero) {
    TestBitWriter w;
    w.put(0, 2);                                  // LZ block, absolute lengths
    for (int i = 0; i < 20; i++) w.put(5, 4);     // length code: 20 symbols of 5 bits
    w.put(17, 5);                                 // repeat, 7 bits + 11
    w.put(127, 7);                                // 138 lengths: main 0..137
    for (int i = 138; i < 299; i++) w.put(9, 5);  // main 138..298: 9 bits
    w.put(19, 5);                                 // zeros, 7 bits + 11: the rest
    w.put(127, 7);
    const int kFirst = 138;  // first symbol with a code
    for (int s : {200, 255, 138}) w.put(s - kFirst, 9);
    w.put(256 - kFirst, 9);
    w.put(0, 2);  // end of file
    EXPECT_EQ(decodeLzStream(w.finish(), 10), (Bytes{200, 255, 138}));
}
