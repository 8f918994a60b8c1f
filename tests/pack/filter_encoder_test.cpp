/*
 * Round-trip and detection tests for the packer's filters: standard filter programs are checked
 * for length, CRC and check byte, the bytecode solver for hitting any length and CRC, and each
 * transform (x86 call operands, delta, picture, sound) for being undone exactly by its decoder.
 * The detection tests build small bitmap, wave, PE and ELF headers by hand and compare the layout
 * or code ranges the detector reports. A last test checks the bit cost of the variable-length
 * number coding on a BitWriter.
 */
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
    // Kinds 0 to 2 are each checked for the same three rules: the signature length is the bytecode
    // size, the signature CRC is its CRC-32, and byte 0 equals the XOR of all later bytes.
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
    // Fixed values pin two of the signatures, so a change to the generated bytecode shows up here
    // even when the three rules above still hold.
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
        // Lengths run from 7 to 306 bytes and the CRC targets are any 32-bit values, so the solver
        // must satisfy the check byte and the CRC together at every length.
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
        // About a quarter of the bytes are E8 and some of the rest E9, so operand windows overlap
        // and follow each other closely.
        for (auto& b : data)
            b = rng() % 4 == 0 ? 0xE8 : rng() % 5 == 0 ? 0xE9 : static_cast<uint8_t>(rng());
        // Operands of every kind: small positive, near 2^24, negative, huge.
        const uint32_t filePos = round < 20 ? rng() % 100000 : rng() % 0x7FFF0000;
        // Every 7th offset gets a 4-byte operand, which may also overwrite an E8 or E9 written
        // before it.
        for (uint32_t i = 0; i + 4 < size; i += 7) {
            const uint32_t v = rng() % 4 == 0   ? rng()
                               : rng() % 3 == 0 ? 0x1000000 - rng() % 50000
                                                : rng() % 0x20000 - 0x10000;
            memcpy(&data[i], &v, 4);
        }
        // The same data is tried with E9 conversion off and on; encoding must accept the block in
        // both cases before the decoder is asked to undo it.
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
        // File positions fall between 2^31 and 2^32 - 2.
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
    // The E8 at index 0 has its operand in bytes 1 to 4, read little-endian as 0x10; the E8 at
    // index 5 has only three bytes after it.
    std::vector<uint8_t> b = {0xE8, 0x10, 0, 0, 0, 0xE8, 0, 0, 0};
    filters::decodeX86(b.data(), static_cast<uint32_t>(b.size()), 0, false);
    EXPECT_EQ(b[1], 0x0F);  // 0x10 - offset 1
    EXPECT_EQ(b[6], 0);     // the last E8 is not converted
}

TEST(FilterDelta, EncodeInvertsDecode) {
    std::mt19937 rng(9);
    // Channel counts include 3, 7 and 16, and sizes of 1000 to 1999 bytes, so most blocks do not
    // end on a whole number of channels.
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
        // Three bytes in four are below 16, so neighbouring values are close as in real pictures
        // and sound, while the rest stay arbitrary.
        for (auto& x : src) x = static_cast<uint8_t>(rng() % 4 ? rng() % 16 : rng());
        const uint32_t size = static_cast<uint32_t>(src.size());
        // The stride is a multiple of 3 from 3 to 750 bytes and the pixel position 0 to 2; the
        // same source is then run through the sound filter with 1 to 8 channels.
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
    // The 54 header bytes are followed by 64 zero bytes, so the detector sees some pixel data
    // after the header.
    std::vector<uint8_t> h(54 + 64, 0);
    // Writes the low n bytes of v little-endian at offset at, as bitmap and wave headers store
    // their fields.
    const auto put = [&](size_t at, uint32_t v, int n) {
        for (int i = 0; i < n; i++) h[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    h[0] = 'B';
    h[1] = 'M';
    // Standard bitmap fields: pixel data offset 54, info header size 40, then width, height, one
    // plane, bits per pixel and compression; a negative height is stored as its two's complement.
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
    // The 44 header bytes are followed by 64 zero bytes.
    std::vector<uint8_t> h(44 + 64, 0);
    const auto put = [&](size_t at, uint32_t v, int n) {
        for (int i = 0; i < n; i++) h[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    memcpy(&h[0], "RIFF", 4);
    memcpy(&h[8], "WAVEfmt ", 8);
    // A 16-byte fmt chunk with format tag, channel count and bits per sample; sample rate and the
    // RIFF size stay zero, and the data chunk announces 1000 bytes.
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
    // Width 12 at 24 bits gives 36 bytes a row; width 11 gives 33, padded by 3 to 36, and is
    // accepted, while width 10 gives 30, padded by 2 to 32, and is rejected. For wave, the channel
    // count is bytes per frame: 16-bit stereo is 2 * 2 = 4, and data ends at 44 + 1000 = 1044.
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
        // When either side says no media was found, the layout fields are not compared.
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
    // 40 bytes stop inside the info header, before the width and bit count.
    EXPECT_FALSE(filters::detectMedia(bmp.data(), 40, 100000, &layout));
    // A file of 100 bytes ends inside the 144 bytes of pixel data, so dataEnd is cut to 100.
    ASSERT_TRUE(filters::detectMedia(bmp.data(), bmp.size(), 100, &layout));
    EXPECT_EQ(layout.dataEnd, 100u);
}

// One section table row: pos is the file offset of its raw data, size its raw size, flags its
// characteristics.
struct Section {
    uint32_t pos, size, flags;
};
// The first 4 KB of a PE image of fileSize bytes: COFF header at 0x80, an optional header
// of 0xE0 bytes, then the section table.
std::vector<uint8_t> peHeader(const std::vector<Section>& sections) {
    std::vector<uint8_t> pe(4096, 0);
    pe[0] = 'M';
    pe[1] = 'Z';
    // The PE offset at 0x3C points to 0x80; the section count goes to 0x80 + 6 and the optional
    // header size to 0x80 + 20.
    pe[0x3C] = 0x80;
    memcpy(&pe[0x80], "PE\0\0", 4);
    pe[0x86] = static_cast<uint8_t>(sections.size());
    pe[0x94] = 0xE0;
    for (size_t i = 0; i < sections.size(); i++) {
        // Rows start after the 24-byte COFF header and the 0xE0-byte optional header; each is 40
        // bytes, with raw size at 16, raw offset at 20 and flags at 36.
        uint8_t* row = &pe[0x80 + 24 + 0xE0 + 40 * i];
        memcpy(row + 16, &sections[i].size, 4);
        memcpy(row + 20, &sections[i].pos, 4);
        memcpy(row + 36, &sections[i].flags, 4);
    }
    return pe;
}

TEST(FilterDetect, CodeRangesOfExecutables) {
    // By the expected ranges below, sections flagged kCode or kExec count as code and sections
    // flagged kData do not.
    constexpr uint32_t kCode = 0x60000020, kExec = 0x20000000, kData = 0x40000040;
    struct Case {
        const char* what;
        std::vector<Section> sections;
        size_t headerBytes;  // of the 4 KB header, what the detector sees
        std::vector<std::pair<uint64_t, uint64_t>> ranges;
    };
    const uint64_t size = 100000;
    // In the second case 0x400 to 0x1400 and 0x1400 to 0x1600 merge into one range, and the result
    // is sorted by offset; in the third the section at 200000 is dropped and 90000 + 20000 is cut
    // to the file size 100000. In the last case the bytes seen end at offset 20 of the first row,
    // so its size is readable but its offset is not.
    const Case cases[] = {
        {"code, data, debug",
         {{0x400, 0x3000, kCode}, {0x3400, 0x800, kData}, {0x3C00, 50000, 0x42000040}},
         4096,
         {{0x400, 0x3400}}},
        {"two code sections, adjacent and apart, out of order",
         {{0x5000, 0x1000, kExec},
          {0x400, 0x1000, kCode},
          {0x1400, 0x200, kExec},
          {0x1600, 0x100, kData}},
         4096,
         {{0x400, 0x1600}, {0x5000, 0x6000}}},
        {"a section past the file's end, one cut at it",
         {{0x400, 0x100, kCode}, {200000, 0x100, kCode}, {90000, 20000, kCode}},
         4096,
         {{0x400, 0x500}, {90000, 100000}}},
        {"empty code section and no other: the whole file",
         {{0x400, 0, kCode}, {0x400, 0x100, kData}},
         4096,
         {{0, size}}},
        {"no sections: the whole file", {}, 4096, {{0, size}}},
        {"section table beyond the bytes seen: the whole file",
         {{0x400, 0x100, kCode}},
         0x80 + 24 + 0xE0 + 20,
         {{0, size}}},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> pe = peHeader(c.sections);
        const std::vector<filters::FileRange> got =
            filters::x86CodeRanges(pe.data(), c.headerBytes, size);
        std::vector<std::pair<uint64_t, uint64_t>> ranges;
        for (const filters::FileRange& r : got) ranges.emplace_back(r.begin, r.end);
        EXPECT_EQ(ranges, c.ranges) << c.what;
    }
    // ELF: no sections are read, all of it is code.
    std::vector<uint8_t> elf(64, 0);
    memcpy(elf.data(),
           "\x7f"
           "ELF",
           4);
    // Byte 5 selects little-endian and byte 18 holds machine number 62, x86-64.
    elf[5] = 1;
    elf[18] = 62;
    ASSERT_TRUE(filters::isX86Executable(elf.data(), elf.size()));
    const std::vector<filters::FileRange> whole =
        filters::x86CodeRanges(elf.data(), elf.size(), 5000);
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_EQ(whole[0].begin, 0u);
    EXPECT_EQ(whole[0].end, 5000u);
}

TEST(FilterDetect, ExecutablesAndRecords) {
    std::vector<uint8_t> pe(4096, 0);
    pe[0] = 'M';
    pe[1] = 'Z';
    pe[0x3C] = 0x80;
    memcpy(&pe[0x80], "PE\0\0", 4);
    EXPECT_TRUE(filters::isX86Executable(pe.data(), pe.size()));
    // Changing the second signature byte breaks the "PE\0\0" tag, so the same header is no longer
    // an executable.
    pe[0x81] = 'X';
    EXPECT_FALSE(filters::isX86Executable(pe.data(), pe.size()));

    // 16-bit samples of a slow sine wave: two channels of smooth data.
    std::vector<uint8_t> wave(60000);
    for (size_t i = 0; i < wave.size() / 2; i++) {
        // A large slow sine with a small fast ripple, stored as 16-bit little-endian samples;
        // detectDelta should report a byte distance of 2.
        const int v = static_cast<int>(12000 * sin(i * 0.01) + 7 * sin(i * 1.7));
        wave[2 * i] = static_cast<uint8_t>(v);
        wave[2 * i + 1] = static_cast<uint8_t>(v >> 8);
    }
    EXPECT_EQ(filters::detectDelta(wave.data(), wave.size()), 2u);
    std::string text;
    while (text.size() < 60000) text += "The quick brown fox jumps over the lazy dog. ";
    // Repeated English text and uniform noise should both get 0, meaning no delta filter.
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
