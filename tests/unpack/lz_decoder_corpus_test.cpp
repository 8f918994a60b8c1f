// Conformance: the method-29 files of archives made by other tools decode to their CRCs.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/crc32.h"
#include "tests/support/memory_stream.h"
#include "tests/support/test_archive.h"
#include "unpack/lz_decoder.h"

namespace {

// Pairs an archive file with the number of entries in it that must decode and match their CRC.
struct CorpusCase {
    const char* archive;
    int files;  // files with method-29 data (the two image archives are PPM-coded)
};

const CorpusCase kCorpus[] = {
    {"lz-empty-file.kiv", 1},        {"lz-lowdist-reset.kiv", 1},
    {"lz-tiny-file-and-dir.kiv", 1}, {"ppm-two-images-nonsolid.kiv", 2},
    {"solid-ppm-two-images.kiv", 2},
};

// Lets gtest print a case by its archive name.
void PrintTo(const CorpusCase& c, std::ostream* os) { *os << c.archive; }

class LzDecoderCorpus : public testing::TestWithParam<CorpusCase> {};

// One decoder serves every entry of an archive, so solid entries continue from the state the
// previous entry left. Input and output are reset for each entry.
TEST_P(LzDecoderCorpus, FilesMatchTheirCrc) {
    const CorpusCase& c = GetParam();
    const TestArchive archive =
        readTestArchive(std::string(KIV_TEST_DATA) + "/corpus/" + c.archive);
    ASSERT_TRUE(archive.ok);
    MemoryStream stream;
    auto decoder = std::make_unique<LzDecoder>(stream);
    int decoded = 0;
    for (const TestArchiveEntry& e : archive.entries) {
        // Directories and method 0x30 entries are neither decoded nor counted.
        if (e.directory() || e.method == 0x30) continue;
        ASSERT_EQ(e.unpVer, 29) << e.name;
        stream.setInput(e.packed);
        stream.output.clear();
        // The expected size is set before unpack so the decoder knows how much output to produce.
        decoder->destSize = e.unpSize;
        decoder->unpack(e.unpVer, e.solid());
        EXPECT_EQ(stream.output.size(), e.unpSize) << e.name;
        EXPECT_EQ(Crc32::checksumOf(stream.output.data(), stream.output.size()), e.crc) << e.name;
        decoded++;
    }
    EXPECT_EQ(decoded, c.files);
}

// Test names are the archive name up to its first dot, with other characters replaced by '_'. For
// example, "lz-empty-file.kiv" becomes lz_empty_file.
INSTANTIATE_TEST_SUITE_P(Archives, LzDecoderCorpus, testing::ValuesIn(kCorpus),
                         [](const testing::TestParamInfo<CorpusCase>& param) {
                             std::string name = param.param.archive;
                             std::string out;
                             for (char ch : name) {
                                 if (ch == '.') break;
                                 out += isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             }
                             return out;
                         });

// Files that need another unpack version are left alone.
TEST(LzDecoderCorpusOther, Version20FilesProduceNothing) {
    const TestArchive archive =
        readTestArchive(std::string(KIV_TEST_DATA) + "/corpus/unpack-v20.kiv");
    ASSERT_TRUE(archive.ok);
    ASSERT_EQ(archive.entries.size(), 2u);
    MemoryStream stream;
    auto decoder = std::make_unique<LzDecoder>(stream);
    for (const TestArchiveEntry& e : archive.entries) {
        stream.setInput(e.packed);
        decoder->destSize = e.unpSize;
        decoder->unpack(e.unpVer, e.solid());
        // A read position of 0 shows the decoder did not read any input for an unpack version it
        // does not handle.
        EXPECT_EQ(stream.readPos, 0u);
    }
    EXPECT_TRUE(stream.output.empty());
}

}  // namespace
