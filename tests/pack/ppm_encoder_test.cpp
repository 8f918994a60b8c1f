/*
 * These tests check the PPM encoder by feeding it bytes one literal at a time and decoding the
 * result with the test driver from a memory stream. encodeText always restarts the model with a
 * given order and heap size in megabytes, while decodeAll reports the decoded bytes, how the file
 * ended and how many times the heap ran full. The round-trip test compares all of these against
 * the expected order and heap size. Other tests pin the size and CRC of the packed bytes, and show
 * that one driver carries its model and escape byte from one file to the next solid file.
 */
#include "pack/ppm_encoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/crc32.h"
#include "support/ppm_test_driver.h"

namespace {

using namespace ppmtest;

// A 32-bit linear congruential step that wraps modulo 2^32 and updates the caller's seed in place.
// It returns the high 24 bits, because the low bits of such a generator repeat with short periods.
uint32_t Next(uint32_t& seed) {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
}

// Word salad with punctuation: compressible, with long and short contexts.
std::vector<uint8_t> textOf(size_t size, uint32_t seed) {
    // The word is chosen with Next % 15, so this table must keep exactly 15 entries.
    static const char* const kWords[] = {"the ",     "model ",      "escape ", "context ", "of ",
                                         "range ",   "symbol ",     "and ",    "heap ",    "unit ",
                                         "order,\n", "frequency. ", "state ",  "a ",       "in "};
    std::vector<uint8_t> out;
    while (out.size() < size) {
        const std::string w = kWords[Next(seed) % 15];
        out.insert(out.end(), w.begin(), w.end());
    }
    // Cuts the last word short so the output is exactly `size` bytes; a size of 0 gives an empty
    // vector.
    out.resize(size);
    return out;
}

std::vector<uint8_t> noiseBytes(size_t size, uint32_t seed) {
    std::vector<uint8_t> out(size);
    // Only the low 8 of the 24 returned bits are kept.
    for (uint8_t& b : out) b = static_cast<uint8_t>(Next(seed));
    return out;
}

struct Decoded {
    std::vector<uint8_t> data;
    PpmFileEnd end;
    uint32_t restarts;
};

// The driver is taken by reference, so the model left by one call is the starting model of the
// next when `solid` is true. `restarts` is read from the model after decoding, so it counts every
// heap restart that model has had so far.
Decoded decodeAll(const std::vector<uint8_t>& packed, PpmFileDriver& driver, bool solid,
                  size_t limit) {
    MemoryUnpackStream stream(packed);
    Decoded d;
    d.end = driver.decodeFile(stream, solid, limit, d.data);
    d.restarts = driver.ppm.contextModel().fullHeapRestarts;
    return d;
}

// Always starts a fresh model. An escapeChar of -1 is the default. Encoding stops at the first
// literal that fails, and the file is still ended.
std::vector<uint8_t> encodeText(const std::vector<uint8_t>& data, int order, uint32_t mb,
                                int escapeChar = -1) {
    std::vector<uint8_t> packed;
    PpmEncoder enc(packed);
    EXPECT_TRUE(enc.beginBlock(true, order, mb, escapeChar));
    for (uint8_t b : data) {
        if (!enc.encodeLiteral(b)) {
            ADD_FAILURE() << "encode failed";
            break;
        }
    }
    EXPECT_TRUE(enc.endFile());
    return packed;
}

TEST(PpmEncoder, RoundTripsOverOrdersAndHeapSizes) {
    struct Case {
        const char* what;
        std::vector<uint8_t> data;
        int order;
        uint32_t mb;
        bool restarts;  // the heap runs full at least once
    };
    const std::vector<uint8_t> text = textOf(300000, 7);
    const std::vector<uint8_t> noise = noiseBytes(200000, 9);
    const Case kCases[] = {
        {"text order 2", text, 2, 1, false},
        {"text order 6", text, 6, 8, false},
        {"text order 16 small heap", text, 16, 1, true},
        {"text order 64 small heap", text, 64, 1, true},
        {"noise order 4 small heap", noise, 4, 1, true},
        {"noise order 25", noise, 25, 2, true},
        {"empty", {}, 8, 1, false},
        {"escape bytes", {2, 2, 1, 2, 0, 2, 5, 2}, 4, 1, false},
    };
    for (const Case& c : kCases) {
        const std::vector<uint8_t> packed = encodeText(c.data, c.order, c.mb);
        PpmFileDriver driver;
        // The decoder is given 16 bytes of room past the expected size.
        const Decoded d = decodeAll(packed, driver, false, c.data.size() + 16);
        EXPECT_EQ(d.end, PpmFileEnd::EndOfFile) << c.what;
        EXPECT_TRUE(d.data == c.data) << c.what;
        EXPECT_EQ(d.restarts > 0, c.restarts) << c.what << " " << d.restarts;
        EXPECT_EQ(driver.ppm.contextModel().order(), c.order) << c.what;
        // The heap is sized in whole mebibytes: mb 8 gives 8 << 20 = 8388608 bytes.
        EXPECT_EQ(driver.ppm.contextModel().heapBytes(), c.mb << 20) << c.what;
    }
}

TEST(PpmEncoder, TextCompresses) {
    const std::vector<uint8_t> text = textOf(100000, 3);
    EXPECT_LT(encodeText(text, 8, 16).size(), text.size() / 4);
    const std::vector<uint8_t> noise = noiseBytes(100000, 3);
    // Noise may grow by at most 5%, so 100000 bytes must pack to under 105000.
    EXPECT_LT(encodeText(noise, 8, 16).size(), noise.size() + noise.size() / 20);
}

TEST(PpmEncoder, BlocksAndSolidFilesContinueTheModel) {
    const std::vector<uint8_t> a = textOf(50000, 11);
    const std::vector<uint8_t> b = textOf(40000, 12);
    const std::vector<uint8_t> c = noiseBytes(3000, 13);
    std::vector<uint8_t> file1;
    std::vector<uint8_t> file2;
    {
        std::vector<uint8_t> packed;
        PpmEncoder enc(packed);
        // File 1: a block of text, then a block continuing the model with another escape
        // byte, then a restart of another order.
        ASSERT_TRUE(enc.beginBlock(true, 5, 1, -1));
        for (uint8_t x : a) ASSERT_TRUE(enc.encodeLiteral(x));
        ASSERT_TRUE(enc.endBlock());
        // Keeps the model; by the expectation on driver.escapeChar below, an escape byte of -1 in
        // later headers keeps 'e' in force.
        ASSERT_TRUE(enc.beginBlock(false, 0, 0, 'e'));
        for (uint8_t x : b) ASSERT_TRUE(enc.encodeLiteral(x));
        ASSERT_TRUE(enc.endBlock());
        ASSERT_TRUE(enc.beginBlock(true, 22, 3, -1));
        for (uint8_t x : c) ASSERT_TRUE(enc.encodeLiteral(x));
        ASSERT_TRUE(enc.endFile());
        // The encoder appends to the vector it was built with, so file 1 is copied out and the
        // vector cleared before file 2 reuses the same encoder and model.
        file1 = packed;
        // File 2 of a solid chain: a header without restart, same escape byte.
        packed.clear();
        ASSERT_TRUE(enc.beginBlock(false, 0, 0, -1));
        for (uint8_t x : a) ASSERT_TRUE(enc.encodeLiteral(x));
        ASSERT_TRUE(enc.endFile());
        file2 = packed;
    }
    std::vector<uint8_t> expected1 = a;
    expected1.insert(expected1.end(), b.begin(), b.end());
    expected1.insert(expected1.end(), c.begin(), c.end());
    PpmFileDriver driver;
    const Decoded d1 = decodeAll(file1, driver, false, 200000);
    EXPECT_EQ(d1.end, PpmFileEnd::EndOfFile);
    EXPECT_TRUE(d1.data == expected1);
    EXPECT_EQ(driver.escapeChar, 'e');
    const Decoded d2 = decodeAll(file2, driver, true, 200000);
    EXPECT_EQ(d2.end, PpmFileEnd::EndOfFile);
    EXPECT_TRUE(d2.data == a);
    // Without the model of file 1 the header of file 2 is refused.
    PpmFileDriver fresh;
    // The header of a non-restarting block depends on a model already in place.
    EXPECT_EQ(decodeAll(file2, fresh, false, 200000).end, PpmFileEnd::HeaderFailed);
}

// The packed bytes of fixed inputs, pinned: the model is part of the stream format, so a
// change in any update rule, tie-break or allocator decision shows here even when encoder
// and decoder still agree with each other. Values recorded from the model that reproduces
// the corpus archives.
TEST(PpmEncoder, PackedBytesArePinned) {
    struct Case {
        bool text;
        int order;
        uint32_t mb;
        size_t size;
        uint32_t crc;
    };
    const Case kCases[] = {
        {true, 16, 1, 300000, 0xD4758134},  // heap runs full
        {true, 64, 1, 300000, 0xB55DB0CB},
        {false, 6, 1, 150000, 0x286FE657},
    };
    for (const Case& c : kCases) {
        const std::vector<uint8_t> data = c.text ? textOf(c.size, 21) : noiseBytes(c.size, 21);
        const std::vector<uint8_t> packed = encodeText(data, c.order, c.mb);
        // A CRC-32 of the whole packed output stands in for the bytes themselves, so any change in
        // the model's decisions alters it.
        EXPECT_EQ(Crc32::checksumOf(packed.data(), packed.size()), c.crc) << c.order;
    }
}

}  // namespace
