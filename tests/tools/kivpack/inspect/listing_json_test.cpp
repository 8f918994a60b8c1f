/*
 * Checks the JSON form of an archive listing. jsonString must escape quotes, backslashes and
 * control bytes, and it must replace bytes that are not UTF-8. listingJson must carry the archive
 * name, offset, solid flag, comment, each entry and the totals. The checks search the output for
 * exact substrings, so spacing and key order are part of what is tested.
 */
#include "tools/kivpack/inspect/listing_json.h"

#include <gtest/gtest.h>

namespace {

// Valid UTF-8 passes through unchanged. Each byte that does not start or complete a valid sequence
// becomes one three-byte replacement sequence: a cut two-byte start gives two of them, and a bad
// lead byte before x gives one followed by x.
TEST(jsonString, EscapesWhatJsonRequires) {
    const struct {
        std::string in;
        const char* out;
    } kCases[] = {
        {"plain", "\"plain\""},
        {"a\"b", "\"a\\\"b\""},
        {"b\\c\\d.txt", "\"b\\\\c\\\\d.txt\""},
        {"l1\r\nl2\tx", "\"l1\\r\\nl2\\tx\""},
        {std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\\u007f\""},
        {std::string("a\0b", 3), "\"a\\u0000b\""},
        {"\xc4\x8c\xe6\x97\xa5\xf0\x9f\x98\x80", "\"\xc4\x8c\xe6\x97\xa5\xf0\x9f\x98\x80\""},
        // Not UTF-8: a lone continuation byte, a cut sequence, an overlong form, a
        // code-page byte.
        {"a\x80", "\"a\xef\xbf\xbd\""},
        {"\xe6\x97", "\"\xef\xbf\xbd\xef\xbf\xbd\""},
        {"\xc0\xaf", "\"\xef\xbf\xbd\xef\xbf\xbd\""},
        {"\xe8"
         "x",
         "\"\xef\xbf\xbdx\""},
    };
    for (const auto& c : kCases) EXPECT_EQ(jsonString(c.in), c.out) << c.in;
}

TEST(listingJson, CarriesEntriesTotalsAndComment) {
    ArchiveListing listing(1250);
    listing.sfxOffset = 1234;
    listing.solid = true;
    ListedEntry file;
    file.name = "b\\\xc4\x8d.txt";
    file.size = 200;
    file.packed = 50;
    file.attributes = 0x21;
    file.method = 3;
    file.crc = 4162300063u;
    file.modified.year = 2023, file.modified.month = 11, file.modified.day = 14;
    file.modified.hour = 23, file.modified.minute = 13, file.modified.second = 20;
    ListedEntry folder;
    folder.name = "b";
    folder.directory = true;
    folder.attributes = 0x10;
    // A method of -1 is written as null, and so is an unset time; attributes and the CRC are
    // written as decimal numbers, so 0x21 appears as 33.
    folder.method = -1;
    listing.entries = {folder, file};

    std::string json = listingJson(listing, "setup.exe");
    EXPECT_NE(json.find("\"archive\": \"setup.exe\""), std::string::npos);
    EXPECT_NE(json.find("\"offset\": 1234"), std::string::npos);
    EXPECT_NE(json.find("\"solid\": true"), std::string::npos);
    // Without hasComment the comment is null, not an empty string.
    EXPECT_NE(json.find("\"comment\": null"), std::string::npos);
    EXPECT_NE(json.find("{\"name\": \"b\", \"size\": 0, \"packed\": 0, \"time\": null, "
                        "\"attributes\": 16, \"method\": null, \"crc\": 0, \"directory\": true}"),
              std::string::npos);
    EXPECT_NE(json.find("{\"name\": \"b\\\\\xc4\x8d.txt\", \"size\": 200, \"packed\": 50, "
                        "\"time\": \"2023-11-14T23:13:20\", \"attributes\": 33, \"method\": 3, "
                        "\"crc\": 4162300063, \"directory\": false}"),
              std::string::npos);
    // The totals count one file and one folder; the ratio is 50 of 200 in percent, 25.
    EXPECT_NE(json.find("\"totals\": {\"files\": 1, \"folders\": 1, \"size\": 200, "
                        "\"packed\": 50, \"ratio\": 25}"),
              std::string::npos);

    listing.hasComment = true;
    listing.comment = "Title=\"x\"\r\n";
    listing.entries.clear();
    json = listingJson(listing, "a.kiv");
    EXPECT_NE(json.find("\"comment\": \"Title=\\\"x\\\"\\r\\n\""), std::string::npos);
    // With no entries the array stays present and empty, and a zero total size makes the ratio
    // null rather than a number.
    EXPECT_NE(json.find("\"entries\": [],"), std::string::npos);
    EXPECT_NE(json.find("\"ratio\": null"), std::string::npos);
}

}  // namespace
