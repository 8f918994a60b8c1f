/*
 * Checks the string helpers whose behaviour differs from the C library they resemble. Bounded
 * copies neither pad nor always terminate, and exact comparisons report only equal or unequal.
 * Decimal parsing stops at the first non-digit and wraps, and formatting truncates to its buffer.
 * The last test checks that two format strings read the same argument types in the same order.
 */
#include "base/strings.h"

#include <gtest/gtest.h>

#include <string>

TEST(Strings, CopyStringNStopsAfterTheTerminatorOrLeavesItOut) {
    char dst[8];
    // Filling with 'x' first makes any padding or terminator byte visible.
    memset(dst, 'x', sizeof dst);
    CopyStringN(dst, "ab", 8);
    EXPECT_STREQ(dst, "ab");
    EXPECT_EQ(dst[3], 'x');  // not padded
    memset(dst, 'x', sizeof dst);
    // With n = 3, exactly three bytes are copied and no terminator is written.
    CopyStringN(dst, "abcdef", 3);
    EXPECT_EQ(std::string(dst, 4), "abcx");  // not terminated

    char16_t w[4] = {u'q', u'q', u'q', u'q'};
    WideCopyN(w, u"zz", 0);  // one unit even for n = 0
    EXPECT_EQ(w[0], u'z');
    EXPECT_EQ(w[1], u'q');
}

TEST(Strings, ExactComparisonsHaveNoOrder) {
    // Both orders give -1, so the result cannot sort.
    EXPECT_EQ(CompareExact("a", "b"), -1);
    EXPECT_EQ(CompareExact("b", "a"), -1);
    EXPECT_EQ(CompareExact("a", "a"), 0);
    EXPECT_EQ(CompareExactN("abc", "abd", 2), 0);
    EXPECT_EQ(CompareBytes("ab", "ac", 2), -1);
    // A search for the terminator itself gives nullptr, unlike strchr, which would return the
    // terminator's address.
    EXPECT_EQ(FindChar("abc", 0), nullptr);
    EXPECT_EQ(FindLastChar("abc", 0), nullptr);
}

TEST(Strings, NoCaseComparison) {
    EXPECT_EQ(CompareNoCase("Setup.KIV", "setup.kiv"), 0);
    EXPECT_LT(CompareNoCase("a", "B"), 0);
    EXPECT_EQ(CompareNoCaseN("docs\\x", "DOCS", 4), 0);
    // Only the first four characters are compared, but "doc" ends at three, so its terminator is
    // compared with 'S'.
    EXPECT_NE(CompareNoCaseN("doc", "DOCS", 4), 0);  // a shorter string compares whole
}

TEST(Strings, ParseDecimal) {
    EXPECT_EQ(ParseDecimal("12ab"), 12u);
    EXPECT_EQ(ParseDecimal("x1"), 0u);
    EXPECT_EQ(ParseDecimal(" 1"), 0u);
    // 4294967297 is 2^32 + 1, and it wraps to 1.
    EXPECT_EQ(ParseDecimal("4294967297"), 1u);  // wraps
    EXPECT_EQ(ParseDecimal(u"42;"), 42u);
}

TEST(Strings, FormatText) {
    struct Case {
        std::string got;
        const char* want;
    };
    char buf[1024];
    // Each call copies buf into a std::string, so every case keeps its own result even though buf
    // is reused.
    auto f = [&](auto... args) {
        FormatText(buf, args...);
        return std::string(buf);
    };
    const Case kCases[] = {
        {f("Nelze otevřít %s", "a.txt"), "Nelze otevřít a.txt"},
        {f("%d|%u|%x|%X|%c", -5, 7u, 255u, 255u, 'q'), "-5|7|ff|FF|q"},
        {f("%08x", 0xebeb288du), "ebeb288d"},
        {f("[%5d][%-4s][%05d]", 42, "ab", -3), "[   42][ab  ][-0003]"},
        {f("100%% done %z"), "100% done z"},
        {f("%s", nullptr), ""},
    };
    for (const Case& c : kCases) EXPECT_EQ(c.got, c.want);
    // The 3000 characters are cut to 1023 plus the terminator, and the return value is the cut
    // length, not 3000.
    const std::string longText(3000, 'a');
    EXPECT_EQ(FormatText(buf, "%s", longText.c_str()), 1023);
    EXPECT_EQ(strlen(buf), 1023u);
}

TEST(Strings, SameFormatDirectives) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    // Only the sequence of conversion types is compared. Flags, widths, "%%" and a lone final '%'
    // take part in no match.
    const Case kCases[] = {
        {"Extrahuji %s", "Extracting %s", true},
        {"Nelze vytvořit %s", "Cannot create %-20s", true},  // flags and widths are free
        {"100%% done", "fully done", true},                  // %% reads nothing
        {"Chyba", "Error", true},
        {"%s %s %s", "%s %s", false},              // one argument fewer
        {"Extrahuji %s", "Extracting %d", false},  // a number where a text was
        {"%d of %s", "%s of %d", false},           // order matters
        {"%s", "%s %s", false},                    // would read past the arguments
        {"text %", "text", true},                  // a lone % at the end
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(SameFormatDirectives(c.a, c.b), c.same) << c.a << " | " << c.b;
    }
}
