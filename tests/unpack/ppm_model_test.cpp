#include "unpack/ppm_model.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/crc32.h"
#include "support/ppm_archive_walker.h"
#include "support/ppm_test_driver.h"

namespace {

using namespace ppmtest;

std::vector<uint8_t> decodeArchive(const char* name, std::vector<WalkedFile>& files) {
    const std::vector<uint8_t> data = readTestFile(std::string(KIV_TEST_DATA "/corpus/") + name);
    WalkedArchive archive;
    EXPECT_TRUE(walkArchive(data, archive)) << name;
    files = archive.files;
    std::vector<uint8_t> all;
    PpmFileDriver driver;
    for (size_t i = 0; i < files.size(); i++) {
        const WalkedFile& f = files[i];
        EXPECT_EQ(f.unpackVersion, 29) << f.name;
        MemoryUnpackStream stream(f.packed);
        std::vector<uint8_t> out;
        const bool solid = archive.solid && i > 0;
        EXPECT_EQ(driver.decodeFile(stream, solid, f.unpackedSize + 300, out),
                  PpmFileEnd::EndOfFile)
            << f.name;
        EXPECT_EQ(out.size(), f.unpackedSize) << f.name;
        EXPECT_EQ(Crc32::checksumOf(out.data(), out.size()), f.crc) << f.name;
        all.insert(all.end(), out.begin(), out.end());
    }
    return all;
}

TEST(PpmModel, CorpusArchivesReproduceTheirCrcs) {
    std::vector<WalkedFile> solidFiles;
    const std::vector<uint8_t> solid = decodeArchive("solid-ppm-two-images.kiv", solidFiles);
    EXPECT_EQ(solidFiles.size(), 2u);
    std::vector<WalkedFile> plainFiles;
    const std::vector<uint8_t> plain = decodeArchive("ppm-two-images-nonsolid.kiv", plainFiles);
    EXPECT_EQ(plainFiles.size(), 2u);
    // Both archives hold the same two files, in whatever order.
    EXPECT_EQ(solid.size(), plain.size());
    uint32_t a = 0, b = 0;
    for (const WalkedFile& f : solidFiles) a ^= f.crc;
    for (const WalkedFile& f : plainFiles) b ^= f.crc;
    EXPECT_EQ(a, b);
}

struct HeaderFixture {
    std::vector<uint8_t> bytes;
    MemoryUnpackStream stream{bytes};
    BitReader reader;
    explicit HeaderFixture(const std::vector<uint8_t>& b) : bytes(b) {
        reader.reset();
        EXPECT_TRUE(reader.refill(stream));
    }
};

TEST(PpmModel, HeaderOrdersHeapsAndEscapeByte) {
    struct Case {
        std::vector<uint8_t> header;  // flags, [mb], [escape], then the coder's 4 bytes
        bool ok;
        int order;
        uint32_t mb;
        int32_t escapeChar;
        int32_t bytesRead;
    };
    const Case kCases[] = {
        {{0xA1, 0x00, 0, 0, 0, 0}, true, 2, 1, 7, 6},
        {{0xAF, 0x07, 0, 0, 0, 0}, true, 16, 8, 7, 6},
        {{0xB0, 0x00, 0, 0, 0, 0}, true, 19, 1, 7, 6},
        {{0xBF, 0x00, 0, 0, 0, 0}, true, 64, 1, 7, 6},
        {{0xE4, 0x01, 0x55, 0, 0, 0, 0}, true, 5, 2, 0x55, 7},
        {{0xA0, 0x00, 0, 0, 0, 0}, false, 0, 0, 7, 6},  // order 1: no model
        {{0x85, 0, 0, 0, 0}, false, 0, 0, 7, 1},        // no restart and no model yet
    };
    for (const Case& c : kCases) {
        HeaderFixture f(c.header);
        PpmModel ppm;
        int32_t escapeChar = 7;
        EXPECT_EQ(ppm.readPpmHeader(f.reader, f.stream, escapeChar), c.ok) << int(c.header[0]);
        EXPECT_EQ(escapeChar, c.escapeChar) << int(c.header[0]);
        EXPECT_EQ(f.reader.bytePos, c.bytesRead) << int(c.header[0]);
        if (c.ok) {
            EXPECT_EQ(ppm.contextModel().order(), c.order) << int(c.header[0]);
            EXPECT_EQ(ppm.contextModel().heapBytes(), c.mb << 20) << int(c.header[0]);
        }
    }
}

TEST(PpmModel, LargestHeapIs256Megabytes) {
    HeaderFixture f({0xA3, 0xFF, 0, 0, 0, 0});
    PpmModel ppm;
    int32_t escapeChar = 2;
    ASSERT_TRUE(ppm.readPpmHeader(f.reader, f.stream, escapeChar));
    EXPECT_EQ(ppm.contextModel().heapBytes(), 256u << 20);
    EXPECT_EQ(ppm.decodeByte(), 0);  // a zero code is the first symbol of the root
}

TEST(PpmModel, ContinuationNeedsALiveModel) {
    // A model, a header that continues it (new escape byte), then order 1 releases it, and
    // the next continuation fails; cleanup forgets the model the same way.
    HeaderFixture f({0xA3, 0x00, 0, 0, 0, 0,  //
                     0xC0, 0x33, 0, 0, 0, 0,  //
                     0xA0, 0x00, 0, 0, 0, 0,  //
                     0x80, 0,    0, 0, 0,     //
                     0xA3, 0x00, 0, 0, 0, 0,  //
                     0x80, 0,    0, 0, 0});
    PpmModel ppm;
    int32_t escapeChar = 2;
    EXPECT_TRUE(ppm.readPpmHeader(f.reader, f.stream, escapeChar));
    EXPECT_TRUE(ppm.readPpmHeader(f.reader, f.stream, escapeChar));
    EXPECT_EQ(escapeChar, 0x33);
    EXPECT_FALSE(ppm.readPpmHeader(f.reader, f.stream, escapeChar));
    EXPECT_EQ(ppm.contextModel().heapBytes(), 0u);
    EXPECT_FALSE(ppm.readPpmHeader(f.reader, f.stream, escapeChar));
    EXPECT_EQ(f.reader.bytePos, 19);  // the failed continuation read only its flags
    f.reader.bytePos = 23;
    EXPECT_TRUE(ppm.readPpmHeader(f.reader, f.stream, escapeChar));
    ppm.cleanup();
    EXPECT_FALSE(ppm.readPpmHeader(f.reader, f.stream, escapeChar));
    EXPECT_EQ(ppm.decodeByte(), -1);
}

TEST(PpmModel, FirstSymbolsOfAFreshModel) {
    // The root holds 256 states of freq 1 and freqSum 257: range / 257 = 0x00FF00FF, so a
    // code of k * 0x00FF00FF is symbol k; a count of 257 or more is damaged data.
    struct Case {
        std::vector<uint8_t> code;
        int32_t symbol;
    };
    const Case kCases[] = {
        {{0x00, 0x00, 0x00, 0x00}, 0},   {{0x40, 0xBF, 0x40, 0xBF}, 'A'},
        {{0xFD, 0x02, 0xFD, 0x02}, 254}, {{0xFE, 0x01, 0xFE, 0x01}, 255},
        {{0xFF, 0x00, 0xFF, 0x00}, -1},  // count 256: the escape, but the root has no suffix
        {{0xFF, 0xFF, 0xFF, 0xFF}, -1},  // count 257, not below the scale
    };
    for (const Case& c : kCases) {
        std::vector<uint8_t> bytes = {0xA7, 0x00};
        bytes.insert(bytes.end(), c.code.begin(), c.code.end());
        HeaderFixture f(bytes);
        PpmModel ppm;
        int32_t escapeChar = 2;
        ASSERT_TRUE(ppm.readPpmHeader(f.reader, f.stream, escapeChar));
        EXPECT_EQ(ppm.decodeByte(), c.symbol);
    }
}

// Damaged data either ends with -1 or yields bytes until the driver's limit; either way
// the same bytes each time (nothing uninitialised is read) and nothing outside the heap.
TEST(PpmModel, DamagedStreamsStayInBounds) {
    std::vector<WalkedFile> files;
    (void)decodeArchive("ppm-two-images-nonsolid.kiv", files);
    ASSERT_FALSE(files.empty());
    const std::vector<uint8_t> good = files[0].packed;
    uint32_t seed = 1;
    for (int round = 0; round < 40; round++) {
        std::vector<uint8_t> bad = good;
        if (round % 4 == 0) bad.resize(bad.size() * round / 40 + 2);  // truncated
        for (int i = 0; i < 1 + round % 5; i++) {
            seed = seed * 1103515245u + 12345u;
            const size_t at = 1 + (seed >> 8) % (bad.size() - 1);  // keep the flags byte
            bad[at] ^= static_cast<uint8_t>(1 + (seed >> 20) % 255);
        }
        std::vector<uint8_t> out[2];
        PpmFileEnd end[2];
        for (int i = 0; i < 2; i++) {
            PpmFileDriver driver;
            MemoryUnpackStream stream(bad);
            end[i] = driver.decodeFile(stream, false, 100000, out[i]);
            EXPECT_LE(out[i].size(), 100000u + 300);
        }
        EXPECT_EQ(end[0], end[1]) << round;
        EXPECT_TRUE(out[0] == out[1]) << round;
    }
}

#if defined(__SANITIZE_ADDRESS__)
#define KIV_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KIV_ASAN 1
#endif
#endif

#ifndef KIV_ASAN
// A heap that cannot be allocated is the fatal out-of-memory error (exit code 8). The
// address space is capped 128 MB above what the process uses, so 256 MB cannot fit.
TEST(PpmModelDeathTest, HeapAllocationFailureIsFatal) {
    auto run = [] {
        long pages = 0;
        FILE* f = fopen("/proc/self/statm", "r");
        if (f == nullptr || fscanf(f, "%ld", &pages) != 1) _exit(1);
        fclose(f);
        const rlim_t cap = static_cast<rlim_t>(pages) * sysconf(_SC_PAGESIZE) + (128u << 20);
        const struct rlimit limit = {cap, cap};
        if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(1);
        HeaderFixture f2({0xA3, 0xFF, 0, 0, 0, 0});
        PpmModel ppm;
        int32_t escapeChar = 2;
        (void)ppm.readPpmHeader(f2.reader, f2.stream, escapeChar);
        _exit(0);
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(8), "");
}
#endif

}  // namespace
