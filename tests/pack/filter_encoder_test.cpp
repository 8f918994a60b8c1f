#include "pack/filter_encoder.h"

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "base/crc32.h"
#include "pack/bit_writer.h"

namespace {

TEST(FilterBytecode, StandardProgramsHaveLengthCrcAndCheckByte) {
    for (int k = 0; k < 3; k++) {
        const auto kind = static_cast<filters::Kind>(k);
        uint32_t len, crc;
        filters::standardSignature(kind, &len, &crc);
        const std::vector<uint8_t>& code = filters::standardBytecode(kind);
        ASSERT_EQ(code.size(), len) << k;
        EXPECT_EQ(Crc32::checksumOf(code.data(), code.size()), crc) << k;
        uint8_t x = 0;
        for (size_t i = 1; i < code.size(); i++) x ^= code[i];
        EXPECT_EQ(code[0], x) << k;
    }
    uint32_t len, crc;
    filters::standardSignature(filters::Kind::X86E8E9, &len, &crc);
    EXPECT_EQ(len, 57u);
    EXPECT_EQ(crc, 0x3CD7E57Eu);
    filters::standardSignature(filters::Kind::Delta, &len, &crc);
    EXPECT_EQ(len, 29u);
    EXPECT_EQ(crc, 0x0E06077Du);
}

TEST(FilterBytecode, SolverHitsArbitraryTargets) {
    std::mt19937 rng(3);
    for (int i = 0; i < 50; i++) {
        const uint32_t len = 7 + rng() % 300;
        const uint32_t crc = rng();
        const std::vector<uint8_t> code = filters::solveBytecode(len, crc);
        ASSERT_EQ(code.size(), len);
        EXPECT_EQ(Crc32::checksumOf(code.data(), code.size()), crc);
        uint8_t x = 0;
        for (size_t k = 1; k < code.size(); k++) x ^= code[k];
        EXPECT_EQ(code[0], x);
    }
}

TEST(FilterX86, EncodeInvertsTheDecoderTransform) {
    std::mt19937 rng(5);
    for (int round = 0; round < 40; round++) {
        const uint32_t size = 5 + rng() % 5000;
        std::vector<uint8_t> data(size);
        for (auto& b : data)
            b = rng() % 4 == 0 ? 0xE8 : rng() % 5 == 0 ? 0xE9 : static_cast<uint8_t>(rng());
        // Operands of every kind: small positive, near 2^24, negative, huge.
        const uint32_t filePos = round < 20 ? rng() % 100000 : rng() % 0x7FFF0000;
        for (uint32_t i = 0; i + 4 < size; i += 7) {
            const uint32_t v = rng() % 4 == 0   ? rng()
                               : rng() % 3 == 0 ? 0x1000000 - rng() % 50000
                                                : rng() % 0x20000 - 0x10000;
            memcpy(&data[i], &v, 4);
        }
        for (bool e9 : {false, true}) {
            std::vector<uint8_t> enc = data;
            ASSERT_TRUE(filters::encodeX86(enc.data(), size, filePos, e9));
            filters::decodeX86(enc.data(), size, filePos, e9);
            ASSERT_EQ(enc, data) << round;
        }
    }
}

TEST(FilterX86, UnrepresentableBlockStaysUnchanged) {
    // Positions of 2^31 and beyond are outside what the encoder promises; whatever it
    // decides, a block it rejects is left as it was and an accepted one round-trips.
    std::mt19937 rng(6);
    for (int round = 0; round < 200; round++) {
        std::vector<uint8_t> data(64);
        for (auto& b : data) b = rng() % 2 ? 0xE8 : static_cast<uint8_t>(rng());
        const uint32_t filePos = 0x80000000u + rng() % 0x7FFFFFFF;
        std::vector<uint8_t> enc = data;
        if (filters::encodeX86(enc.data(), 64, filePos, true)) {
            filters::decodeX86(enc.data(), 64, filePos, true);
        }
        EXPECT_EQ(enc, data);
    }
}

TEST(FilterX86, DecoderEdgeRules) {
    // Blocks of 4 bytes or fewer are unchanged, an E8 among the last four bytes too.
    std::vector<uint8_t> small = {0xE8, 1, 2, 3};
    std::vector<uint8_t> copy = small;
    filters::decodeX86(small.data(), 4, 0, false);
    EXPECT_EQ(small, copy);
    std::vector<uint8_t> b = {0xE8, 0x10, 0, 0, 0, 0xE8, 0, 0, 0};
    filters::decodeX86(b.data(), static_cast<uint32_t>(b.size()), 0, false);
    EXPECT_EQ(b[1], 0x0F);  // 0x10 - offset 1
    EXPECT_EQ(b[6], 0);     // the last E8 is not converted
}

TEST(FilterDelta, EncodeInvertsDecode) {
    std::mt19937 rng(9);
    for (uint32_t ch : {1u, 2u, 3u, 4u, 7u, 16u}) {
        std::vector<uint8_t> src(1000 + rng() % 1000), enc(src.size()), dec(src.size());
        for (auto& x : src) x = static_cast<uint8_t>(rng());
        filters::encodeDelta(src.data(), static_cast<uint32_t>(src.size()), ch, enc.data());
        filters::decodeDelta(enc.data(), static_cast<uint32_t>(src.size()), ch, dec.data());
        EXPECT_EQ(dec, src);
    }
}

TEST(FilterPictureAndSound, EncodeInvertsDecode) {
    std::mt19937 rng(11);
    for (int round = 0; round < 24; round++) {
        std::vector<uint8_t> src(1 + rng() % 5000), enc(src.size()), dec(src.size());
        for (auto& x : src) x = static_cast<uint8_t>(rng() % 4 ? rng() % 16 : rng());
        const uint32_t size = static_cast<uint32_t>(src.size());
        const uint32_t stride = 3 * (1 + rng() % 250), pixelPos = rng() % 3;
        filters::encodeRgb(src.data(), size, stride, pixelPos, enc.data());
        filters::decodeRgb(enc.data(), size, stride, pixelPos, dec.data());
        EXPECT_EQ(dec, src) << "picture, stride " << stride << " pixelPos " << pixelPos;
        const uint32_t channels = 1 + rng() % 8;
        filters::encodeAudio(src.data(), size, channels, enc.data());
        filters::decodeAudio(enc.data(), size, channels, dec.data());
        EXPECT_EQ(dec, src) << "sound, " << channels << " channels";
    }
}

// A bitmap or wave header as the detector reads it, with the fields a case changes.
std::vector<uint8_t> bitmapHeader(int32_t width, int32_t height, uint16_t bits,
                                  uint32_t compression) {
    std::vector<uint8_t> h(54 + 64, 0);
    const auto put = [&](size_t at, uint32_t v, int n) {
        for (int i = 0; i < n; i++) h[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    h[0] = 'B';
    h[1] = 'M';
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, static_cast<uint32_t>(width), 4);
    put(22, static_cast<uint32_t>(height), 4);
    put(26, 1, 2);
    put(28, bits, 2);
    put(30, compression, 4);
    return h;
}

std::vector<uint8_t> waveHeader(uint16_t format, uint16_t channels, uint16_t bits) {
    std::vector<uint8_t> h(44 + 64, 0);
    const auto put = [&](size_t at, uint32_t v, int n) {
        for (int i = 0; i < n; i++) h[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    memcpy(&h[0], "RIFF", 4);
    memcpy(&h[8], "WAVEfmt ", 8);
    put(16, 16, 4);
    put(20, format, 2);
    put(22, channels, 2);
    put(34, bits, 2);
    memcpy(&h[36], "data", 4);
    put(40, 1000, 4);
    return h;
}

TEST(FilterDetect, PicturesAndSound) {
    struct Case {
        const char* what;
        std::vector<uint8_t> head;
        bool found;
        filters::Kind kind;
        uint64_t start, end;
        uint32_t stride, channels;
    };
    const Case cases[] = {
        {"24-bit bitmap", bitmapHeader(12, 4, 24, 0), true, filters::Kind::Rgb, 54, 54 + 36 * 4, 36,
         0},
        {"rows padded by 3", bitmapHeader(11, 2, 24, 0), true, filters::Kind::Rgb, 54, 54 + 36 * 2,
         36, 0},
        {"top-down bitmap", bitmapHeader(12, -3, 24, 0), true, filters::Kind::Rgb, 54, 54 + 36 * 3,
         36, 0},
        {"rows padded by 2", bitmapHeader(10, 4, 24, 0), false, filters::Kind::Delta, 0, 0, 0, 0},
        {"32-bit bitmap", bitmapHeader(10, 4, 32, 0), false, filters::Kind::Delta, 0, 0, 0, 0},
        {"compressed bitmap", bitmapHeader(10, 4, 24, 1), false, filters::Kind::Delta, 0, 0, 0, 0},
        {"zero width", bitmapHeader(0, 4, 24, 0), false, filters::Kind::Delta, 0, 0, 0, 0},
        {"16-bit stereo wave", waveHeader(1, 2, 16), true, filters::Kind::Audio, 44, 1044, 0, 4},
        {"8-bit mono wave", waveHeader(1, 1, 8), true, filters::Kind::Audio, 44, 1044, 0, 1},
        {"float wave", waveHeader(3, 2, 32), false, filters::Kind::Delta, 0, 0, 0, 0},
        {"24-bit wave", waveHeader(1, 2, 24), false, filters::Kind::Delta, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        filters::MediaLayout layout;
        const bool found = filters::detectMedia(c.head.data(), c.head.size(), 100000, &layout);
        EXPECT_EQ(found, c.found) << c.what;
        if (!found || !c.found) continue;
        EXPECT_EQ(layout.kind, c.kind) << c.what;
        EXPECT_EQ(layout.dataStart, c.start) << c.what;
        EXPECT_EQ(layout.dataEnd, c.end) << c.what;
        EXPECT_EQ(layout.stride, c.stride) << c.what;
        EXPECT_EQ(layout.channels, c.channels) << c.what;
    }
    // Truncated headers are no pictures, and a file that ends inside the data ends them.
    const std::vector<uint8_t> bmp = bitmapHeader(12, 4, 24, 0);
    filters::MediaLayout layout;
    EXPECT_FALSE(filters::detectMedia(bmp.data(), 40, 100000, &layout));
    ASSERT_TRUE(filters::detectMedia(bmp.data(), bmp.size(), 100, &layout));
    EXPECT_EQ(layout.dataEnd, 100u);
}

TEST(FilterDetect, ExecutablesAndRecords) {
    std::vector<uint8_t> pe(4096, 0);
    pe[0] = 'M';
    pe[1] = 'Z';
    pe[0x3C] = 0x80;
    memcpy(&pe[0x80], "PE\0\0", 4);
    EXPECT_TRUE(filters::isX86Executable(pe.data(), pe.size()));
    pe[0x81] = 'X';
    EXPECT_FALSE(filters::isX86Executable(pe.data(), pe.size()));

    // 16-bit samples of a slow sine wave: two channels of smooth data.
    std::vector<uint8_t> wave(60000);
    for (size_t i = 0; i < wave.size() / 2; i++) {
        const int v = static_cast<int>(12000 * sin(i * 0.01) + 7 * sin(i * 1.7));
        wave[2 * i] = static_cast<uint8_t>(v);
        wave[2 * i + 1] = static_cast<uint8_t>(v >> 8);
    }
    EXPECT_EQ(filters::detectDelta(wave.data(), wave.size()), 2u);
    std::string text;
    while (text.size() < 60000) text += "The quick brown fox jumps over the lazy dog. ";
    EXPECT_EQ(filters::detectDelta(reinterpret_cast<const uint8_t*>(text.data()), text.size()), 0u);
    std::mt19937 rng(1);
    std::vector<uint8_t> noise(60000);
    for (auto& x : noise) x = static_cast<uint8_t>(rng());
    EXPECT_EQ(filters::detectDelta(noise.data(), noise.size()), 0u);
}

TEST(FilterRecord, VarNumberCoding) {
    BitWriter bw;
    for (uint32_t v :
         {0u, 15u, 16u, 255u, 256u, 0xFFFFu, 0x10000u, 0xFFFFFF00u, 0xFFFFFFABu, 0x12345678u})
        filters::putVarNumber(bw, v);
    // Sizes: 6 + 6 + 10 + 10 + 18 + 18 + 34 + 14 + 14 + 34 bits.
    EXPECT_EQ(bw.bitCount(), 164u);
}

}  // namespace
