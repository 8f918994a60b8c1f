/*
 * Checks how names and comments in an archive become UTF-8. displayName takes the stored UTF-16
 * name when there is one, and otherwise converts the single-byte name through the OEM code page it
 * is given. ArchiveListing is run over archives that ArchiveBuilder writes into the fixture's
 * temporary folder, and the tests check its entries, comment, totals and outcomes. The same bytes
 * are converted with different code pages to show that the result follows the page passed in.
 */
#include "tools/kivpack/inspect/archive_listing.h"

#include <gtest/gtest.h>

#include "support/archive_builder.h"
#include "support/test_env.h"

namespace {

TEST(displayName, TakesTheUtf16FormWhereOneIsStored) {
    FileHeader h;
    // The 10 bytes include the terminating zero.
    memcpy(h.name, "?esky.txt", 10);  // the single-byte form lacks the letter
    const char16_t wide[] = u"\u010cesk\u00fd \u65e5\u672c.txt";
    // sizeof covers the whole array, so the terminator of the UTF-16 name is copied too.
    memcpy(h.wideName, wide, sizeof wide);
    EXPECT_EQ(displayName(h, 852),
              "\xc4\x8c"
              "esk\xc3\xbd \xe6\x97\xa5\xe6\x9c\xac.txt");
}

TEST(displayName, ReadsASingleByteNameInTheOemCodePage) {
    FileHeader h;
    memcpy(h.name,
           "\xac"
           "esk\xec.txt",
           10);
    EXPECT_EQ(displayName(h, 852),
              "\xc4\x8c"
              "esk\xc3\xbd.txt");  // Český.txt
    // Only the first byte decodes differently here, so the rest of the name is the same in both
    // code pages.
    EXPECT_EQ(displayName(h, 850),
              "\xc2\xbc"
              "esk\xc3\xbd.txt");  // the same bytes in 850
}

class ArchiveListingTest : public RunTest {};

// The listing reads names in the OEM code page of the code page it is given, not in the
// running system's (850 here), and the comment in that ANSI code page.
TEST_F(ArchiveListingTest, ListsEntriesAndCommentInUtf8) {
    FileSpec narrow;
    narrow.name =
        "\xac"
        "esk\xec.txt";
    narrow.data = "abc";
    FileSpec wide;
    wide.name = "?.txt";
    wide.wideName = u"\u0416.txt";
    wide.data = "hello";
    ArchiveBuilder b;
    // The comment bytes are single-byte text that the listing must convert from code page 1250.
    b.marker().mainHeader().subBlock("CMT", "Title=\x8elu\x9douck\xfd\r\n");
    // The entries are listed in archive order: the folder first, then the two files.
    b.directory("dir").file(narrow).file(wide).end();
    ASSERT_TRUE(b.writeTo("a.kiv"));

    ArchiveListing listing(1250);
    ASSERT_EQ(listing.read("a.kiv"), ArchiveListing::Outcome::Listed);
    ASSERT_EQ(listing.entries.size(), 3u);
    EXPECT_EQ(listing.entries[0].name, "dir");
    EXPECT_TRUE(listing.entries[0].directory);
    EXPECT_EQ(listing.entries[1].name,
              "\xc4\x8c"
              "esk\xc3\xbd.txt");
    EXPECT_EQ(listing.entries[1].size, 3u);
    EXPECT_EQ(listing.entries[2].name, "\xd0\x96.txt");
    EXPECT_EQ(listing.entries[2].crc, 0x3610a686u);  // CRC-32 of "hello"
    EXPECT_EQ(listing.entries[2].modified.year, 2025);
    EXPECT_TRUE(listing.hasComment);
    EXPECT_EQ(listing.comment, "Title=\xc5\xbdlu\xc5\xa5ouck\xc3\xbd\r\n");

    // The folder counts apart from the files and adds nothing to size, so the total is 3 + 5 = 8.
    const ListTotals t = listing.totals();
    EXPECT_EQ(t.files, 2u);
    EXPECT_EQ(t.folders, 1u);
    EXPECT_EQ(t.size, 8u);
}

TEST_F(ArchiveListingTest, AUtf16CommentIsReadAsSuch) {
    // The bytes are UTF-16 little-endian, and the 0x0001 flag on the block is what makes the
    // listing read them so.
    const std::string utf16("T\0i\0\x0c\x01\0\0", 8);  // "TiČ" and a terminator
    ArchiveBuilder b;
    b.marker().mainHeader().subBlock("CMT", utf16, 0x0001).file("a", "x").end();
    ASSERT_TRUE(b.writeTo("a.kiv"));
    ArchiveListing listing(1250);
    ASSERT_EQ(listing.read("a.kiv"), ArchiveListing::Outcome::Listed);
    EXPECT_EQ(listing.comment, "Ti\xc4\x8c");
}

TEST_F(ArchiveListingTest, TellsAMissingFileFromOneThatIsNoArchive) {
    WriteFile("text.txt", "just some text, no marker in it");
    // A readable file without the marker is NotAnArchive. Only a file that cannot be opened gives
    // CannotOpen.
    EXPECT_EQ(ArchiveListing(1250).read("text.txt"), ArchiveListing::Outcome::NotAnArchive);
    EXPECT_EQ(ArchiveListing(1250).read("missing.kiv"), ArchiveListing::Outcome::CannotOpen);
}

}  // namespace
