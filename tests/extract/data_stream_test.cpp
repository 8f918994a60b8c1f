/*
 * Checks DataStream on the single stored file "f" of an archive that each test builds. Before a
 * test, the fixture opens the archive, confirms it and reads the first file header. prepareForFile
 * must then run before read or copyStored, because it gives the stream the reader, the output, the
 * packed size of 10 and the test-mode flag.
 */
#include "extract/data_stream.h"

#include <gtest/gtest.h>

#include <string>

#include "archive/archive_reader.h"
#include "base/crc32.h"
#include "support/archive_builder.h"
#include "support/test_env.h"

namespace {

class Stream : public DataStream {};

class DataStreamTest : public RunTest {
protected:
    void SetUp() override {
        RunTest::SetUp();
        WriteFile("a.kiv",
                  ArchiveBuilder().marker().mainHeader().file("f", "0123456789").end().bytes());
        // readHeader must run after isArchive, so that the reader stands on the file header and
        // currentBlockPos is set.
        ASSERT_TRUE(reader.open("a.kiv", nullptr) && reader.isArchive(true));
        ASSERT_GT(reader.readHeader(), 0);
    }
    ArchiveReader reader;
    Stream stream;
};

TEST_F(DataStreamTest, ProgressGoesToTheCallbacks) {
    stream.callbacks = &ui;
    stream.archiveLength = 100;
    stream.prepareForFile(&reader, nullptr, 10, true, false, 0);
    char buf[64];
    EXPECT_EQ(stream.read(buf, 64), 10);
    // Progress is the current block's archive position plus the packed bytes read so far.
    EXPECT_EQ(ui.lastDone, reader.currentBlockPos + 10);
}

TEST_F(DataStreamTest, ReadsStayWithinThePackedSize) {
    stream.prepareForFile(&reader, nullptr, 10, true, false, 0);
    char buf[64];
    // A zero-length read consumes nothing. Later reads stop at the packed size, giving 4, then the
    // remaining 6, then 0.
    EXPECT_EQ(stream.read(buf, 0), 0);
    EXPECT_EQ(stream.read(buf, 4), 4);
    EXPECT_EQ(stream.read(buf, 64), 6);
    EXPECT_EQ(std::string(buf, 6), "456789");
    EXPECT_EQ(stream.read(buf, 64), 0);
}

TEST_F(DataStreamTest, AFileContinuedElsewhereFailsWhenItsDataEnd) {
    stream.prepareForFile(&reader, nullptr, 10, true, false, 0);
    stream.continuesInNextVolume = true;
    char buf[64];
    // Once all 10 packed bytes are used up, a file that continues elsewhere fails the read instead
    // of ending it.
    EXPECT_EQ(stream.read(buf, 64), -1);
    EXPECT_TRUE(stream.nextVolumeMissing);
    EXPECT_EQ(stream.packedRead, 10u);
}

TEST_F(DataStreamTest, NoSourceIsAFailedRead) {
    char buf[4];
    // Without prepareForFile the stream has no reader, and a read fails.
    EXPECT_EQ(stream.read(buf, 4), -1);
}

TEST_F(DataStreamTest, StoredCopyWritesExactlyTheUnpackedSize) {
    DiskFile out;
    ASSERT_TRUE(out.create("out", nullptr));
    stream.prepareForFile(&reader, &out, 10, false, false, 0);
    // Only seven of the ten bytes are written, but the other three are still consumed.
    stream.copyStored(7);
    out.close();
    EXPECT_EQ(ReadFile("out"), "0123456");
    // The stream holds the complement of the checksum, so the test inverts it before comparing.
    EXPECT_EQ(~stream.unpackedCrc, Crc32::checksumOf("0123456", 7));
    EXPECT_EQ(stream.packedLeft, 0u);  // the rest was read and dropped
}

TEST_F(DataStreamTest, TestModeWritesNothingButComputesTheCrc) {
    DiskFile out;
    ASSERT_TRUE(out.create("out", nullptr));
    // The fourth argument set to true means test mode: the output file stays empty.
    stream.prepareForFile(&reader, &out, 10, true, false, 0);
    stream.copyStored(10);
    out.close();
    EXPECT_EQ(ReadFile("out"), "");
    EXPECT_EQ(~stream.unpackedCrc, Crc32::checksumOf("0123456789", 10));
}

}  // namespace
