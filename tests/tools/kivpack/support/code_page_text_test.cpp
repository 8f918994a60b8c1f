#include "tools/kivpack/support/code_page_text.h"

#include <gtest/gtest.h>

namespace {

// Names without UTF-16 are read in the OEM code page of the systems the archive is for.
TEST(oemCodePageFor, PairsEachAnsiCodePageWithItsOemOne) {
    const struct {
        uint32_t ansi, oem;
    } kPairs[] = {{1250, 852}, {1251, 866}, {1252, 850}, {1253, 737},  {1254, 857},
                  {1255, 862}, {1256, 720}, {1257, 775}, {1258, 1258}, {874, 874},
                  {932, 932},  {936, 936},  {949, 949},  {950, 950}};
    for (const auto& p : kPairs) EXPECT_EQ(oemCodePageFor(p.ansi), p.oem) << p.ansi;
}

TEST(utf8FromCodePage, ReadsTheBytesInTheGivenCodePage) {
    const struct {
        uint32_t codePage;
        const char* bytes;
        const char* utf8;
    } kCases[] = {
        {852,
         "\xac"
         "esk\xec.txt",
         "\xc4\x8c"
         "esk\xc3\xbd.txt"},                                                       // Český.txt
        {1250, "\x8elu\x9dou\xe8k\xfd", "\xc5\xbdlu\xc5\xa5ou\xc4\x8dk\xc3\xbd"},  // Žluťoučký
        {866, "\x86", "\xd0\x96"},                                                 // Ж
        {850, "plain", "plain"},
        {1250, "", ""},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(utf8FromCodePage(c.codePage, c.bytes), c.utf8) << c.bytes;
}

// A byte the code page does not map cannot fail the whole name: the rest stays readable.
TEST(utf8FromCodePage, AnUnmappedByteBecomesTheReplacementCharacter) {
    EXPECT_EQ(utf8FromCodePage(1253,
                               "a\xaa"
                               "b"),
              "a\xef\xbf\xbd"
              "b");  // 0xAA: none in 1253
}

TEST(parseCodePage, TakesOnlyAnsiCodePages) {
    const struct {
        const char* text;
        bool ok;
        uint32_t codePage;
    } kCases[] = {{"1250", true, 1250}, {"932", true, 932},  {"874", true, 874},
                  {"852", false, 0},    {"65001", false, 0}, {"", false, 0},
                  {"1250x", false, 0},  {"-1250", false, 0}, {"+1250", false, 0}};
    for (const auto& c : kCases) {
        uint32_t codePage = 0;
        EXPECT_EQ(parseCodePage(c.text, codePage), c.ok) << c.text;
        EXPECT_EQ(codePage, c.codePage) << c.text;
    }
}

}  // namespace
