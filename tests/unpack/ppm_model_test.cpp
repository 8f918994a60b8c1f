#include "unpack/ppm_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/crc32.h"
#include "support/kiv_walker.h"
#include "support/ppm_test_driver.h"

namespace {

std::vector<uint8_t> DecodeArchive(const char* name, std::vector<WalkedFile>& files) {
    const std::vector<uint8_t> data = ReadTestFile(std::string(KIV_TEST_DATA "/corpus/") + name);
    WalkedArchive archive;
    EXPECT_TRUE(WalkArchive(data, archive)) << name;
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
                  PpmDriveEnd::EndOfFile)
            << f.name;
        EXPECT_EQ(out.size(), f.unpackedSize) << f.name;
        EXPECT_EQ(Crc32::Of(out.data(), out.size()), f.crc) << f.name;
        all.insert(all.end(), out.begin(), out.end());
    }
    return all;
}

TEST(PpmModel, CorpusArchivesReproduceTheirCrcs) {
    std::vector<WalkedFile> solidFiles;
    const std::vector<uint8_t> solid = DecodeArchive("solid-ppm-two-images.kiv", solidFiles);
    EXPECT_EQ(solidFiles.size(), 2u);
    std::vector<WalkedFile> plainFiles;
    const std::vector<uint8_t> plain = DecodeArchive("ppm-two-images-nonsolid.kiv", plainFiles);
    EXPECT_EQ(plainFiles.size(), 2u);
    // Both archives hold the same two files, in whatever order.
    EXPECT_EQ(solid.size(), plain.size());
    uint32_t a = 0, b = 0;
    for (const WalkedFile& f : solidFiles) a ^= f.crc;
    for (const WalkedFile& f : plainFiles) b ^= f.crc;
    EXPECT_EQ(a, b);
}

}  // namespace
