/*
 * Checks the text helpers behind the archive listing table: ratio percentages, attribute letters
 * and stored times. It then checks that entry and totals lines put each value under its heading
 * from listHeaderLine. The alignment tests compare offsets found with std::string::find in the
 * header and in the line, so a renamed heading or a widened column shows up as a mismatch.
 */
#include "tools/kivpack/inspect/list_table.h"

#include <gtest/gtest.h>

namespace {

// The ratio is packed in percent of size, rounded to nearest: 2 of 3 is 66.7, shown 67%; 4 of 1000
// is 0.4, shown 0%; 14 of 4 gives 350%, so growth is not clipped. A zero size always shows a dash,
// and the all-ones pair must still read 100%, which a plain size*100 product could not give.
TEST(ratioText, PackedInPercentOfTheSizeRounded) {
    const struct {
        uint64_t size, packed;
        const char* text;
    } kCases[] = {
        {0, 0, "-"},
        {0, 7, "-"},
        {100, 31, "31%"},
        {3, 2, "67%"},
        {200, 1, "1%"},
        {1000, 4, "0%"},
        {4, 14, "350%"},
        {48894, 9855, "20%"},
        {~0ULL, ~0ULL, "100%"},
        {10000000000000ULL, 5000000000000ULL, "50%"},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(ratioText(c.size, c.packed), c.text) << c.size << " " << c.packed;
    }
}

// From the cases, the letters run D R H S A for bits 0x10, 0x01, 0x02, 0x04 and 0x20, so 0x27
// gives .RHSA; a bit outside these, such as 0x80, shows as dots only.
TEST(attributeText, OneLetterPerAttribute) {
    const struct {
        uint32_t attributes;
        const char* text;
    } kCases[] = {{0x00, "....."}, {0x20, "....A"}, {0x10, "D...."},
                  {0x27, ".RHSA"}, {0x11, "DR..."}, {0x80, "....."}};
    for (const auto& c : kCases) EXPECT_EQ(attributeText(c.attributes), c.text);
}

TEST(timeText, AsStoredOrADash) {
    TimeRecord t;
    // A default TimeRecord reads as a dash; the second argument is the character placed between
    // the date and the time.
    EXPECT_EQ(timeText(t, ' '), "-");
    t.year = 2023, t.month = 11, t.day = 4, t.hour = 3, t.minute = 5, t.second = 9;
    EXPECT_EQ(timeText(t, ' '), "2023-11-04 03:05:09");
    EXPECT_EQ(timeText(t, 'T'), "2023-11-04T03:05:09");
}

// Files get attribute 0x20 (A), method 3 and a fixed CRC; folders get 0x10 (D), method 0 and CRC
// 0; every entry has the same time.
ListedEntry Entry(const char* name, uint64_t size, uint64_t packed, bool directory) {
    ListedEntry e;
    e.name = name;
    e.size = size;
    e.packed = packed;
    e.directory = directory;
    e.attributes = directory ? 0x10 : 0x20;
    e.method = directory ? 0 : 3;
    e.crc = directory ? 0 : 0x0a1b2c3d;
    e.modified.year = 2023, e.modified.month = 11, e.modified.day = 14;
    e.modified.hour = 23, e.modified.minute = 13, e.modified.second = 20;
    return e;
}

// Each value starts in the column of its heading (sizes end where theirs ends), so the
// table reads as one.
TEST(listEntryLine, ValuesStandUnderTheirHeadings) {
    const std::string header = listHeaderLine();
    const std::string line = listEntryLine(Entry("b\\\xc4\x8d.txt", 48894, 9855, false));
    // Sizes are right-aligned: the value's start plus its length must equal the heading's start
    // plus the heading's length.
    EXPECT_EQ(line.find("48894") + 5, header.find("Size") + 4);
    EXPECT_EQ(line.find("9855") + 4, header.find("Packed") + 6);
    EXPECT_EQ(line.find("20%") + 3, header.find("Ratio") + 5);
    EXPECT_EQ(line.find("2023-11-14 23:13:20"), header.find("Date"));
    EXPECT_EQ(line.find("....A"), header.find("Attr"));
    EXPECT_EQ(line.find("m3"), header.find("Method"));
    EXPECT_EQ(line.find("0a1b2c3d"), header.find("CRC"));
    EXPECT_EQ(line.find("b\\\xc4\x8d.txt"), header.find("Name"));
    // The name is the last column, so its eight bytes end the line.
    EXPECT_EQ(line.substr(line.size() - 8), "b\\\xc4\x8d.txt");

    const std::string folder = listEntryLine(Entry("dir", 0, 0, true));
    EXPECT_NE(folder.find(" - 2023-11-14"), std::string::npos);  // no ratio for a folder
    EXPECT_NE(folder.find("D...."), std::string::npos);
}

TEST(listTotalsLine, SizesRatioAndCounts) {
    ListTotals t;
    t.files = 4, t.folders = 3, t.size = 48904, t.packed = 9865;
    const std::string header = listHeaderLine();
    const std::string line = listTotalsLine(t);
    EXPECT_EQ(line.find("48904") + 5, header.find("Size") + 4);
    EXPECT_EQ(line.find("9865") + 4, header.find("Packed") + 6);
    EXPECT_EQ(line.find("20%") + 3, header.find("Ratio") + 5);
    // The counts line starts where the Name heading starts.
    EXPECT_EQ(line.find("4 files, 3 folders"), header.find("Name"));
    t.files = 1, t.folders = 1;
    EXPECT_NE(listTotalsLine(t).find("1 file, 1 folder"), std::string::npos);
    t = ListTotals();
    EXPECT_NE(listTotalsLine(t).find(" - "), std::string::npos);  // nothing to pack
}

}  // namespace
