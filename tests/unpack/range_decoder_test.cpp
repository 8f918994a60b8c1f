/*
 * Checks the range decoder against hand-worked numbers. start loads the code from the first four
 * bytes. normalize shifts bytes in while low and low+range share a top byte or the range is
 * narrow. setScale, countBelow and decode split the range into equal steps for a given total. Each
 * test builds a Fixture over the given bytes, so bytePos shows how many bytes the coder consumed.
 */
#include "unpack/range_decoder.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/ppm_test_driver.h"

namespace {

using namespace ppmtest;

// The reader is pointed at the caller's bytes with setData, and start runs in the constructor, so
// every test begins with four bytes already taken and code loaded from them.
struct Fixture {
    std::vector<uint8_t> none;
    MemoryUnpackStream stream{none};
    BitReader reader;
    RangeDecoder coder;
    explicit Fixture(const std::vector<uint8_t>& bytes) {
        reader.setData(bytes.data(), static_cast<uint32_t>(bytes.size()));
        coder.start(reader, stream);
    }
};

TEST(RangeDecoder, StartTakesFourBytesMostSignificantFirst) {
    Fixture f({0x12, 0x34, 0x56, 0x78, 0x9A});
    EXPECT_EQ(f.coder.code, 0x12345678u);
    EXPECT_EQ(f.coder.low, 0u);
    EXPECT_EQ(f.coder.range, 0xFFFFFFFFu);
    EXPECT_EQ(f.reader.bytePos, 4);
}

TEST(RangeDecoder, NormalizeShiftsUntilTheTopBytesDifferAndTheRangeIsWide) {
    struct Case {
        uint32_t low, range;
        uint32_t outLow, outRange;
        int bytes;
    };
    // Tracing the fourth case: low 0x00FFFF00 plus 0x1000 crosses into top byte 0x01, so the
    // narrow range is cut to the distance up to that boundary, 0x100. One shift then gives low
    // 0xFFFF0000 and range 0x10000. That range is wide enough, and low+range wraps to 0, whose top
    // byte differs.
    const Case kCases[] = {
        {0, 0xFFFFFFFF, 0, 0xFFFFFFFF, 0},              // already normal
        {0, 0x00FFFFFF, 0, 0xFFFFFF00, 1},              // equal top bytes
        {0x12340000, 0x100, 0, 0x1000000, 2},           // two bytes
        {0x00FFFF00, 0x1000, 0xFFFF0000, 0x10000, 1},   // narrow range across a top byte:
                                                        // cut to the distance to it
        {0x00FFFFF0, 0x7FFF, 0xFFF00000, 0x100000, 2},  // cut twice
    };
    for (const Case& c : kCases) {
        Fixture f({0, 0, 0, 0, 0xA1, 0xB2, 0xC3});
        f.coder.low = c.low;
        f.coder.range = c.range;
        f.coder.code = 0x01020304;
        EXPECT_TRUE(f.coder.normalize());
        EXPECT_EQ(f.coder.low, c.outLow) << std::hex << c.low;
        EXPECT_EQ(f.coder.range, c.outRange) << std::hex << c.low;
        EXPECT_EQ(f.reader.bytePos, 4 + c.bytes) << std::hex << c.low;
        // Each shift moves code left one byte and takes the next data byte after the four start
        // bytes, A1 then B2, so kCodes is indexed by the number of shifts.
        const uint32_t kCodes[] = {0x01020304, 0x020304A1, 0x0304A1B2};
        EXPECT_EQ(f.coder.code, kCodes[c.bytes]) << std::hex << c.low;
    }
}

// With range zero, low and low+range always share a top byte, so shifting alone could never stop;
// normalize must report failure instead.
TEST(RangeDecoder, EmptyRangeFailsInsteadOfSpinning) {
    Fixture f({0, 0, 0, 0});
    f.coder.low = 0x12345678;
    f.coder.range = 0;
    EXPECT_FALSE(f.coder.normalize());
}

TEST(RangeDecoder, CountsAndSubRanges) {
    Fixture f({0x40, 0xBF, 0x40, 0xBF});
    // 0xFFFFFFFF / 257 = 0x00FF00FF; 0x40BF40BF is 65 of those.
    f.coder.setScale(257);
    EXPECT_EQ(f.coder.range, 0x00FF00FFu);
    // countBelow(n) compares code against n steps: 0x40BF40BF is exactly 65 times 0x00FF00FF, so
    // 65 is not above the count and 66 is.
    EXPECT_FALSE(f.coder.countBelow(65));
    EXPECT_TRUE(f.coder.countBelow(66));
    EXPECT_TRUE(f.coder.countBelow(257));
    // decode(65, 66) raises low by 65 steps and leaves one step of range.
    f.coder.decode(65, 66);
    EXPECT_EQ(f.coder.low, 65u * 0x00FF00FF);
    EXPECT_EQ(f.coder.range, 0x00FF00FFu);

    // The comparison agrees with the division on both sides of every boundary.
    Fixture g({0x80, 0, 0, 0});
    g.coder.setScaleBits(14);
    const uint32_t count = 0x80000000u / (0xFFFFFFFFu >> 14);
    EXPECT_FALSE(g.coder.countBelow(count));
    EXPECT_TRUE(g.coder.countBelow(count + 1));
    for (uint32_t scale : {3u, 257u, 1000u, 16384u}) {
        for (uint32_t code : {0u, 1u, 0x7FFFFFFFu, 0xFFFFFFFEu}) {
            Fixture h({0, 0, 0, 0});
            h.coder.code = code;
            h.coder.setScale(scale);
            const uint32_t exact = code / h.coder.range;
            // The candidates straddle code / range on both sides; a count above the scale is
            // skipped because it lies outside the divided range.
            for (uint32_t n : {exact > 0 ? exact - 1 : 0, exact, exact + 1}) {
                if (n > scale) continue;
                EXPECT_EQ(h.coder.countBelow(n), exact < n) << scale << " " << code << " " << n;
            }
        }
    }
    // A range below the scale leaves nothing to divide: no count is below the scale.
    g.coder.range = 100;
    // setScale(101) on a range of 100 gives a step of 0, and even the full scale must then be
    // refused.
    g.coder.setScale(101);
    EXPECT_FALSE(g.coder.countBelow(101));
}

}  // namespace
