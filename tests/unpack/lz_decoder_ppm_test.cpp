// The decoder's side of PPM blocks: escape codes, switches between PPM and LZ blocks,
// filter records in PPM framing.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "pack/ppm_encoder.h"
#include "tests/support/lz_decode.h"
#include "tests/support/lz_stream_builder.h"
#include "tests/support/memory_stream.h"
#include "unpack/lz_decoder.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A PPM block of order 6 in 1 MB, escape byte 2 unless given.
struct PpmBlock {
    Bytes out;
    PpmEncoder encoder{out};
    explicit PpmBlock(int escape = -1) { EXPECT_TRUE(encoder.beginBlock(true, 6, 1, escape)); }
    void literals(const Bytes& bytes) {
        for (uint8_t c : bytes) ASSERT_TRUE(encoder.encodeLiteral(c));
    }
    void symbols(const Bytes& bytes) {
        for (uint8_t c : bytes) ASSERT_TRUE(encoder.encodeSymbol(c));
    }
};

Bytes textOf(const char* s) { return Bytes(s, s + strlen(s)); }

}  // namespace

TEST(LzDecoderPpm, EscapeCodesCopyAndPassTheEscapeByte) {
    PpmBlock block(7);  // escape byte 7
    Bytes expected = textOf("abcabcabc");
    block.literals(expected);
    block.literals({7, 7});  // escape, 1 twice: the escape byte itself
    expected.insert(expected.end(), {7, 7});
    block.symbols({7, 5, 10});  // a run of 14 copies of the last byte
    expected.insert(expected.end(), 14, 7);
    block.symbols({7, 4, 0, 0, 10, 3});  // distance 12, length 35
    for (int i = 0; i < 35; i++) expected.push_back(expected[expected.size() - 12]);
    block.literals(textOf("end"));
    expected.insert(expected.end(), {'e', 'n', 'd'});
    ASSERT_TRUE(block.encoder.endFile());
    EXPECT_EQ(decodeLzStream(block.out, expected.size() + 100), expected);
}

TEST(LzDecoderPpm, BlocksSwitchBetweenPpmAndLz) {
    // LZ block, then a PPM block, then LZ again with relative tables.
    LzStreamBuilder lz;
    lz.tables();
    lz.literals("lz one, ");
    lz.newTables();
    Bytes packed = lz.finish(0);

    PpmBlock block;
    block.literals(textOf("ppm two, "));
    ASSERT_TRUE(block.encoder.endBlock());
    packed.insert(packed.end(), block.out.begin(), block.out.end());

    LzStreamBuilder lz2;
    lz2.tables(false);
    lz2.literals("lz three");
    ASSERT_TRUE(lz2.longMatch(3, 17));  // back into the PPM block's bytes ("ppm")
    lz2.endOfFile();
    const Bytes tail = lz2.finish();
    packed.insert(packed.end(), tail.begin(), tail.end());
    EXPECT_EQ(decodeLzStream(packed, 100), textOf("lz one, ppm two, lz threeppm"));
}

TEST(LzDecoderPpm, FilterRecordInPpmFraming) {
    Bytes data(300);
    for (size_t i = 0; i < data.size(); i++) data[i] = static_cast<uint8_t>(i * i);
    FilterRecord r;
    r.number = 0;
    r.blockLength = 300;
    r.registers = {{0, 1}};
    r.code = oracleBytecode(TestFilter::Delta);
    const Bytes record = encodeFilterRecord(r);
    PpmBlock block;
    // escape, 3, first byte, size (short or one more byte), then the record bytes
    block.symbols({2, 3});
    const uint32_t size = static_cast<uint32_t>(record.size() - 1);
    ASSERT_GE(size, 7u);
    ASSERT_LT(size, 7u + 256);
    block.symbols({static_cast<uint8_t>((record[0] & 0xF8) | 6), static_cast<uint8_t>(size - 7)});
    block.symbols(Bytes(record.begin() + 1, record.end()));
    // Delta-coded block: each byte is previous minus current.
    uint8_t prev = 0;
    Bytes coded;
    for (uint8_t c : data) {
        coded.push_back(static_cast<uint8_t>(prev - c));
        prev = c;
    }
    block.literals(coded);
    ASSERT_TRUE(block.encoder.endFile());
    EXPECT_EQ(decodeLzStream(block.out, 300), data);
}

TEST(LzDecoderPpm, SolidFileContinuesTheModel) {
    // The first file ends with escape, 2; the second continues the same PPM block.
    Bytes out;
    PpmEncoder encoder(out);
    ASSERT_TRUE(encoder.beginBlock(true, 4, 1, -1));
    for (uint8_t c : textOf("first file")) ASSERT_TRUE(encoder.encodeLiteral(c));
    ASSERT_TRUE(encoder.endFile());
    const Bytes first = out;
    out.clear();
    ASSERT_TRUE(encoder.beginBlock(false, 4, 1, -1));  // continue: only the coder restarts
    for (uint8_t c : textOf("second")) ASSERT_TRUE(encoder.encodeLiteral(c));
    ASSERT_TRUE(encoder.endFile());

    MemoryStream stream(first);
    auto decoder = std::make_unique<LzDecoder>(stream);
    decoder->destSize = 10;
    decoder->unpack(29, false);
    EXPECT_EQ(stream.output, textOf("first file"));
    // Only an LZ header marks tables as read, so the solid file starts with a block header
    // of its own: here a PPM header without restart.
    stream.output.clear();
    stream.setInput(out);
    decoder->destSize = 6;
    decoder->unpack(29, true);
    EXPECT_EQ(stream.output, textOf("second"));
}

TEST(LzDecoderPpm, LongFileWrapsTheWindowAroundCopiesAndEscapes) {
    // Over two 4 MB windows: plain runs end at the window's end and at the flush margin,
    // and longest copies and escaped escape bytes fall on every position in between.
    PpmBlock block;
    Bytes expected;
    uint32_t seed = 7;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
    static const char* const kWords[] = {"window ", "flush ", "margin ", "run\n", "of ", "text "};
    while (expected.size() < (9u << 20)) {  // two laps and more
        Bytes words;
        for (uint32_t n = next() >> 24; n > 0; n--) {
            const char* w = kWords[(next() >> 16) % 6];
            words.insert(words.end(), w, w + strlen(w));
        }
        block.literals(words);
        expected.insert(expected.end(), words.begin(), words.end());
        const uint32_t pick = (next() >> 16) % 4;
        if (pick == 0 && expected.size() > 70000) {
            const uint32_t distance = (next() >> 12) % 65536 + 2;  // the longest copy: 287
            block.symbols({2, 4, 0, static_cast<uint8_t>((distance - 2) >> 8),
                           static_cast<uint8_t>(distance - 2), 255});
            for (int i = 0; i < 287; i++) expected.push_back(expected[expected.size() - distance]);
        } else if (pick == 1) {
            block.literals({2});  // the escape byte itself
            expected.push_back(2);
        }
    }
    ASSERT_TRUE(block.encoder.endFile());
    const Bytes decoded = decodeLzStream(block.out, expected.size());
    ASSERT_EQ(decoded.size(), expected.size());
    EXPECT_TRUE(decoded == expected);
}
