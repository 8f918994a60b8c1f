#include "archive/archive_comment.h"

#include <gtest/gtest.h>

#include <string>

#include "archive/archive_reader.h"
#include "base/charset.h"
#include "base/error_report.h"
#include "base/os_posix.h"
#include "support/archive_builder.h"
#include "support/test_env.h"
#include "tools/kivpack/create/archive_writer.h"

namespace {

class CommentTest : public RunTest {
protected:
    // The comment of the archive, or "<none>".
    std::string comment(const ArchiveBuilder& archive) {
        archive.writeTo("c.kiv");
        ArchiveReader reader;
        if (!reader.open("c.kiv", nullptr) || !reader.isArchive(true)) return "<not an archive>";
        // Callers read on from the same position after asking for the comment, so it is taken
        // before the call and compared after.
        const int64_t before = reader.tell();
        GrowArray<uint8_t> text;
        const bool found = getComment(reader, text);
        EXPECT_EQ(reader.tell(), before);  // the position is restored
        if (!found) return "<none>";
        return std::string(reinterpret_cast<const char*>(text.Data()),
                           static_cast<size_t>(text.Count()));
    }
};

// A CMT sub-block counts even when another sub-block comes first. One placed after a file header
// is not found, and an empty CMT is treated as no comment.
TEST_F(CommentTest, StoredComment) {
    EXPECT_EQ(
        comment(ArchiveBuilder().marker().mainHeader().subBlock("CMT", "Title=Demo\r\n").end()),
        "Title=Demo\r\n");
    EXPECT_EQ(comment(ArchiveBuilder()
                          .marker()
                          .mainHeader()
                          .subBlock("XY", "?")
                          .subBlock("CMT", "later")
                          .file("a", "b")
                          .end()),
              "later");
    EXPECT_EQ(
        comment(ArchiveBuilder().marker().mainHeader().file("a", "b").subBlock("CMT", "x").end()),
        "<none>");
    EXPECT_EQ(comment(ArchiveBuilder().marker().mainHeader().subBlock("CMT", "").end()), "<none>");
}

// The flag 1 marks the text as UTF-16. Fixing both code pages and the lead bytes makes the
// converted bytes independent of the machine. With 7 bytes, only three whole characters are read.
TEST_F(CommentTest, Utf16CommentOfOddLength) {
    const std::string utf16("T\0i\0\x0d\x01x", 7);  // "Ti" U+010D, the 7th byte ignored
    os::posix::SetCodePages(1250, 852);
    InitLeadBytes();
    EXPECT_EQ(comment(ArchiveBuilder().marker().mainHeader().subBlock("CMT", utf16, 1).end()),
              "Ti\xe8");
}

// A checksum mismatch sets CrcError and logs exactly one error line. A damaged header is reported,
// renamed, and left at Warning.
TEST_F(CommentTest, DamagedComments) {
    EXPECT_EQ(
        comment(ArchiveBuilder().marker().mainHeader().subBlock("CMT", "text", 0, true).end()),
        "<none>");
    EXPECT_EQ(gErrors.exitCode, ExitCode::CrcError);
    EXPECT_EQ(ui.errorLines(), 1);  // the code is never raised without a line
    // A damaged header is reported by the reader and renamed "CMT- ???", so it is no comment.
    resetErrors();
    EXPECT_EQ(
        comment(
            ArchiveBuilder().marker().mainHeader().subBlock("CMT", "text", 0, false, true).end()),
        "<none>");
    EXPECT_EQ(gErrors.exitCode, ExitCode::Warning);
    EXPECT_TRUE(ui.logged("CMT- ???"));
}

TEST_F(CommentTest, OldStyleCommentIsNotUnpacked) {
    // A main header with flag 0x0002 followed by a header of another type, and no CMT sub-block,
    // must yield no comment.
    std::vector<uint8_t> main(6, 0);
    ArchiveBuilder b;
    b.marker()
        .raw(makeHeader(0x73, 0x0002, main))
        .raw(makeHeader(0x75, 0, std::vector<uint8_t>(6, 0)));
    EXPECT_EQ(comment(b.end()), "<none>");
}

}  // namespace

namespace {

// The writer at level 3 stores the 200 repeated lines packed, and getComment must unpack them to
// the exact text.
TEST_F(CommentTest, CompressedComment) {
    std::string script;
    for (int i = 0; i < 200; i++) script += "Text=line " + std::to_string(i) + "<br>\r\n";
    PackOptions options;
    options.level = 3;
    options.hasComment = true;
    options.comment.assign(script.begin(), script.end());
    FILE* f = fopen("z.kiv", "wb");
    ASSERT_NE(f, nullptr);
    ArchiveWriter writer(f, options);
    ASSERT_TRUE(writer.writeStart() && writer.writeEnd());
    fclose(f);
    ArchiveReader reader;
    ASSERT_TRUE(reader.open("z.kiv", nullptr) && reader.isArchive(true));
    GrowArray<uint8_t> text;
    ASSERT_TRUE(getComment(reader, text));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text.Data()), text.Count()), script);
    // Stored unpacked, packSize would equal the text size; under a quarter shows the text was
    // compressed.
    EXPECT_LT(reader.subHeader.packSize, script.size() / 4);  // it was compressed
}

}  // namespace
