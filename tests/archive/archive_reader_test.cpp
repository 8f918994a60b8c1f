/*
 * Tests for ArchiveReader. Each case builds archive bytes with ArchiveBuilder, writes them to a
 * file and opens it. It then checks where the marker is found, what readHeader and readNextHeader
 * return, which header fields they fill, and what exit code and log entries they leave in gErrors
 * and ui. Headers are walked in order: readHeader parses the block at the current position,
 * seekToNext moves to nextBlockPos, and a result of 0 ends the walk. Damaged, truncated and
 * refused headers are judged by the exit code they set and the text they log.
 */
#include "archive/archive_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "base/error_report.h"
#include "support/archive_builder.h"
#include "support/test_env.h"

namespace {

class ArchiveReaderTest : public RunTest {
protected:
    // Writes the bytes to a.kiv, opens the file and runs isArchive on it; returns false when
    // either step fails. acceptBroken is passed straight to isArchive and defaults to true.
    bool open(const std::string& bytes, bool acceptBroken = true) {
        WriteFile("a.kiv", bytes);
        if (!reader.open("a.kiv", nullptr)) return false;
        return reader.isArchive(acceptBroken);
    }
    ArchiveReader reader;
};

TEST_F(ArchiveReaderTest, MarkerAtTheStart) {
    ASSERT_TRUE(open(ArchiveBuilder().marker().mainHeader().file("a", "x").end().bytes()));
    // With the marker at byte 0 there is no leading stub, so sfxOffset stays 0 and the first
    // readHeader returns the file header.
    EXPECT_EQ(reader.sfxOffset, 0u);
    ASSERT_GT(reader.readHeader(), 0);
    EXPECT_EQ(reader.currentHeaderType, kFileHeader);
    EXPECT_STREQ(reader.fileHeader.name, "a");
}

TEST_F(ArchiveReaderTest, MarkerSearchLimit) {
    struct Case {
        size_t offset;
        bool found;
    };
    // The marker is still found after a stub of 262128 bytes but not after one of 262129, so the
    // search stops between the two; whenever it is found, sfxOffset equals the stub length.
    for (const Case c : {Case{0x17600, true}, Case{262128, true}, Case{262129, false}}) {
        std::string stub(c.offset, 'M');
        // Closes whatever the previous iteration left open; the result is ignored.
        ASSERT_TRUE(reader.close() || true);
        const bool found = open(ArchiveBuilder().prefix(stub).marker().mainHeader().end().bytes());
        EXPECT_EQ(found, c.found) << c.offset;
        if (found) {
            EXPECT_EQ(reader.sfxOffset, c.offset);
        }
        reader.close();
    }
}

TEST_F(ArchiveReaderTest, FileHeaderFields) {
    FileSpec s;
    s.name = "dir/sub/a.txt";
    s.data = "hello";
    s.extTime = {0x00, 0xD0, 0x12};  // mask 0xD000: present, one second added, one byte
    ArchiveBuilder b;
    b.marker().mainHeader(0x0008).file(s);
    FileSpec unknown;
    unknown.name = "big";
    // The unpacked size read back for this header is expected to be 0x7FFFFFFF00000000, as checked
    // further down.
    unknown.unpSizeOverride = 0xFFFFFFFF;
    b.file(unknown).end();
    ASSERT_TRUE(open(b.bytes()));
    // The main header built above is expected to mark the archive solid.
    EXPECT_TRUE(reader.solid);
    ASSERT_GT(reader.readHeader(), 0);
    const FileHeader& h = reader.fileHeader;
    // Forward slashes in the stored name come back as backslashes.
    EXPECT_STREQ(h.name, "dir\\sub\\a.txt");
    // packSize is the 5 bytes of "hello".
    EXPECT_EQ(h.packSize, 5u);
    EXPECT_EQ(h.modified.fraction, 0x120000);
    EXPECT_EQ(h.modified.second, 1);  // 12:00:00 plus the added second
    // A file block spans its header plus its packed data, which here is headSize + 5 bytes.
    EXPECT_EQ(reader.nextBlockPos - reader.currentBlockPos, static_cast<uint64_t>(h.headSize) + 5);
    reader.seekToNext();
    ASSERT_GT(reader.readHeader(), 0);
    EXPECT_EQ(reader.fileHeader.unpSize, 0x7FFFFFFF00000000ULL);
    reader.seekToNext();
    ASSERT_GT(reader.readHeader(), 0);
    EXPECT_EQ(reader.currentHeaderType, kEndHeader);
    reader.seekToNext();
    // Past the end header, readHeader returns 0 without raising the exit code.
    EXPECT_EQ(reader.readHeader(), 0);
    EXPECT_EQ(gErrors.exitCode, ExitCode::Success);  // the end right after the last block
}

// The extraction leaves the file at a folder's data or inside a file's: the next header
// still comes from the end of the block, so that packed bytes are never taken for headers.
TEST_F(ArchiveReaderTest, NextHeaderComesFromTheEndOfTheBlock) {
    FileSpec withData;
    withData.name = "d";
    withData.directory = true;
    // The folder's data is itself a complete file header for hidden.txt, and that header must
    // never be listed.
    withData.data = ArchiveBuilder().file("hidden.txt", "h").bytes();
    withData.unpSizeOverride = 0;
    ASSERT_TRUE(open(ArchiveBuilder()
                         .marker()
                         .mainHeader()
                         .file(withData)
                         .file("shown.txt", "shown")
                         .end()
                         .bytes()));
    // readNextHeader skips d's data by its packed size, so the second call lands on shown.txt and
    // not on hidden.txt.
    ASSERT_GT(reader.readNextHeader(), 0);
    EXPECT_STREQ(reader.fileHeader.name, "d");
    ASSERT_GT(reader.readNextHeader(), 0);
    EXPECT_STREQ(reader.fileHeader.name, "shown.txt");
    // Moves the file position two bytes before the end of shown.txt's block, inside its data; the
    // next header is still taken from nextBlockPos.
    reader.seek(static_cast<int64_t>(reader.nextBlockPos) - 2, os::SeekOrigin::Begin);
    ASSERT_GT(reader.readNextHeader(), 0);
    EXPECT_EQ(reader.currentHeaderType, kEndHeader);
    // Nothing follows the end header, and reaching that point is not an error.
    EXPECT_EQ(reader.readNextHeader(), 0);
    EXPECT_EQ(gErrors.exitCode, ExitCode::Success);
}

TEST_F(ArchiveReaderTest, WideNames) {
    struct Case {
        std::vector<uint8_t> narrow;
        std::vector<uint8_t> encoded;
        std::u16string wide;
    };
    const Case kCases[] = {
        {{'x'}, {0x41, 0x00, 0x61, 0x62, 0x63, 0x64}, u"abcd"},
        {{'x'}, {0x41, 0x40, 0x10}, u"\u4110"},
        {{'a', 'b', 'c'}, {0x00, 0xC0, 0x01}, u"abc"},
        {{'a', 'b'}, {0x30, 0xC0, 0x80, 0x05}, u"\u3066\u3067"},  // narrow + 5 with high byte
        {{'x'}, {0x00, 0x80, 0x34}, u""},                         // a short last step ends it
        {{'x'}, {}, u""},
    };
    // Each narrow name is zero-padded to 1024 bytes and decoded with room for 1024 output
    // characters; the result is compared as a terminated string.
    for (const Case& c : kCases) {
        uint8_t narrow[1024] = {};
        std::copy(c.narrow.begin(), c.narrow.end(), narrow);
        char16_t out[1024];
        decodeWideName(narrow, c.encoded.data(), static_cast<int32_t>(c.encoded.size()), out, 1024);
        EXPECT_EQ(std::u16string(out), c.wide);
    }
    // The packer's encoding decodes back.
    const std::u16string name = u"docs\\\u017elu\u0165ou\u010dk\u00fd \u65e5\u672c.txt";
    // Round trip: the name encoded by encodeNameForTest must decode back unchanged while the
    // narrow buffer stays zeroed.
    const std::vector<uint8_t> enc = encodeNameForTest(name);
    uint8_t narrow[1024] = {};
    char16_t out[1024];
    decodeWideName(narrow, enc.data(), static_cast<int32_t>(enc.size()), out, 1024);
    EXPECT_EQ(std::u16string(out), name);
}

TEST_F(ArchiveReaderTest, WideNameThatDecodesToNothingClearsTheFlag) {
    FileSpec empty;
    empty.name = "plain";
    empty.rawEncodedName = {0x00};  // only the high byte
    FileSpec named;
    named.name = "x";
    named.wideName = u"\u017e";
    ASSERT_TRUE(open(ArchiveBuilder().marker().mainHeader().file(empty).file(named).end().bytes()));
    ASSERT_GT(reader.readHeader(), 0);
    // A wide name that decodes to an empty string clears kFileUnicode, and the narrow name stays
    // in use.
    EXPECT_FALSE(reader.fileHeader.flags & kFileUnicode);
    EXPECT_STREQ(reader.fileHeader.name, "plain");
    reader.seekToNext();
    ASSERT_GT(reader.readHeader(), 0);
    EXPECT_TRUE(reader.fileHeader.flags & kFileUnicode);
    EXPECT_EQ(std::u16string(reader.fileHeader.wideName), u"\u017e");
}

TEST_F(ArchiveReaderTest, DamagedHeaders) {
    // A wrong file-header checksum: reported, the header still used, a warning.
    FileSpec s;
    s.name = "a.txt";
    s.data = "x";
    s.badChecksum = true;
    ASSERT_TRUE(open(ArchiveBuilder().marker().mainHeader().file(s).end().bytes()));
    // brokenHeader is what the caller sees, and the log line names the file.
    EXPECT_GT(reader.readHeader(), 0);
    EXPECT_TRUE(reader.brokenHeader);
    EXPECT_EQ(gErrors.exitCode, ExitCode::Warning);
    EXPECT_TRUE(ui.logged("a.txt"));
}

TEST_F(ArchiveReaderTest, HeaderSizeBelowSevenEndsTheListing) {
    std::string bytes = ArchiveBuilder().marker().mainHeader().bytes();
    bytes += std::string("\x00\x00\x74\x00\x80\x03\x00", 7);
    ASSERT_TRUE(open(bytes));
    EXPECT_EQ(reader.readHeader(), 0);
    EXPECT_EQ(gErrors.exitCode, ExitCode::CrcError);
    EXPECT_TRUE(ui.logged("???"));
}

TEST_F(ArchiveReaderTest, TruncatedHeaderIsAnUnexpectedEnd) {
    std::string bytes = ArchiveBuilder().marker().mainHeader().file("name.txt", "data").bytes();
    bytes.resize(bytes.size() - 10);  // into the header
    ASSERT_TRUE(open(bytes));
    // The file block's 4 data bytes are cut first, so the other 6 removed bytes come from the
    // header itself; the result is 0 and a warning, not a CRC error.
    EXPECT_EQ(reader.readHeader(), 0);
    EXPECT_EQ(gErrors.exitCode, ExitCode::Warning);
    EXPECT_TRUE(ui.logged("Neo"));  // "Neočekávaný konec archivu", in the ANSI page
}

TEST_F(ArchiveReaderTest, FieldsPastTheHeaderEndAreNotUsed) {
    // HEAD_SIZE says 20 bytes, too short for a file header's fields.
    std::vector<uint8_t> body(13, 0);
    std::string bytes =
        ArchiveBuilder().marker().mainHeader().raw(makeHeader(0x74, 0x8000, body)).bytes();
    // The trailing zeros give the reader bytes past the short header, so the failure comes from
    // the header size and not from reaching the end of the file.
    bytes += std::string(64, '\0');
    ASSERT_TRUE(open(bytes));
    EXPECT_EQ(reader.readHeader(), 0);
    EXPECT_EQ(gErrors.exitCode, ExitCode::CrcError);
}

TEST_F(ArchiveReaderTest, MainHeaderChecksum) {
    const std::string bytes = ArchiveBuilder().marker().mainHeader(0, true).end().bytes();
    WriteFile("b.kiv", bytes);
    ArchiveReader strict;
    // openArchive refuses the bad main-header checksum and logs two entries; the same bytes still
    // pass through open() with acceptBroken.
    EXPECT_FALSE(strict.openArchive("b.kiv", nullptr));
    ASSERT_EQ(ui.log.size(), 2u);  // 124, then 120
    EXPECT_TRUE(open(bytes, true));
}

TEST_F(ArchiveReaderTest, SubBlocksAndEncryptedHeaders) {
    ASSERT_TRUE(open(ArchiveBuilder()
                         .marker()
                         .mainHeader()
                         .subBlock("XX", "1")
                         .subBlock("CMT", "script")
                         .file("a", "b")
                         .end()
                         .bytes()));
    // A CMT sub-block met before the first file header sets hasComment, even with the XX block in
    // front of it.
    EXPECT_TRUE(reader.hasComment);
    ASSERT_GT(reader.readHeader(), 0);
    EXPECT_EQ(reader.currentHeaderType, kSubBlockHeader);  // positioned after the main header

    ArchiveReader late;
    WriteFile(
        "late.kiv",
        ArchiveBuilder().marker().mainHeader().file("a", "b").subBlock("CMT", "s").end().bytes());
    ASSERT_TRUE(late.open("late.kiv", nullptr) && late.isArchive(true));
    // A CMT sub-block placed after a file header is not picked up by isArchive.
    EXPECT_FALSE(late.hasComment);

    ArchiveReader encrypted;
    WriteFile("enc.kiv", ArchiveBuilder().marker().mainHeader(0x0080).file("a", "b").end().bytes());
    ASSERT_TRUE(encrypted.open("enc.kiv", nullptr) && encrypted.isArchive(true));
    // When the main header is built with this flag, the following header is not read and
    // readHeader returns 0.
    EXPECT_EQ(encrypted.readHeader(), 0);
}

TEST_F(ArchiveReaderTest, AbsurdPackedSizeIsRefused) {
    FileSpec s;
    s.name = "a";
    s.extraFlags = 0x0100;
    // A packed size near the int64 maximum is refused with 0 and CrcError instead of being used to
    // place the next block.
    s.packSizeOverride = 0x7FFFFFFFFFFFFFF0LL;
    ASSERT_TRUE(open(ArchiveBuilder().marker().mainHeader().file(s).end().bytes()));
    EXPECT_EQ(reader.readHeader(), 0);
    EXPECT_EQ(gErrors.exitCode, ExitCode::CrcError);
}

}  // namespace
