/*
 * Tests for the code-page helpers. SetCodePages switches the ANSI and OEM pages, and each switch
 * is followed by InitLeadBytes to rebuild the lead-byte table before conversions run. The fixture
 * restores pages 1252 and 850 after each test.
 */
#include "base/charset.h"

#include <gtest/gtest.h>

#include <string>

#include "base/os_posix.h"

namespace {

class Charset : public ::testing::Test {
protected:
    void TearDown() override {
        os::posix::SetCodePages(1252, 850);
        InitLeadBytes();
    }
};

TEST_F(Charset, ConversionsFollowTheCodePages) {
    os::posix::SetCodePages(1250, 852);
    InitLeadBytes();
    EXPECT_FALSE(gLeadBytes.isDoubleByteCodePage);
    char narrow[16];
    // Counts include the terminator, so four letters give 5.
    EXPECT_EQ(ToNarrow(u"\u017elu\u0165", narrow, sizeof narrow), 5);  // žluť
    EXPECT_EQ(std::string(narrow), "\x9elu\x9d");
    char16_t wide[16];
    EXPECT_EQ(ToWide("\x9elu\x9d", wide, 16), 5);
    EXPECT_EQ(std::u16string(wide), u"\u017elu\u0165");
    EXPECT_EQ(UpperChar('\x9e'), '\x8e');  // ž -> Ž
    char oem[] = "\xa7\x9c";               // žť in 852
    OemToAnsi(oem, oem);
    EXPECT_EQ(std::string(oem), "\x9e\x9d");
}

TEST_F(Charset, FailuresLeaveEmptyText) {
    char tiny[3];
    // Six letters plus the terminator do not fit in 3 bytes, so the result is 0 and the output is
    // an empty string.
    EXPECT_EQ(ToNarrow(u"abcdef", tiny, sizeof tiny), 0);
    EXPECT_STREQ(tiny, "");
    char16_t wide[2];
    EXPECT_EQ(ToWide("abc", wide, 2), 0);
    EXPECT_EQ(wide[0], 0);
    char narrow[8];
    // The default character plus the terminator gives 2.
    EXPECT_EQ(ToNarrow(u"\u65e5", narrow, sizeof narrow), 2);  // unmappable: the default character
    EXPECT_STREQ(narrow, "?");
}

TEST_F(Charset, DoubleBytePage) {
    os::posix::SetCodePages(932, 932);
    InitLeadBytes();
    EXPECT_TRUE(gLeadBytes.isDoubleByteCodePage);
    EXPECT_TRUE(gLeadBytes.isLead[0x81]);
    EXPECT_TRUE(gLeadBytes.isLead[0xE0]);
    EXPECT_FALSE(gLeadBytes.isLead[0xA1]);  // half-width katakana: single byte
    EXPECT_FALSE(gLeadBytes.isLead[0x41]);
    char16_t wide[8];
    ToWide("\x93\xfa\x96\x7b", wide, 8);  // 日本
    EXPECT_EQ(std::u16string(wide), u"\u65e5\u672c");
    const char text[] = "\x93\xfa/\x96\x7b";
    // The search walks by characters, so the first byte pair is read as one character and the
    // slash at offset 2 is returned.
    EXPECT_EQ(FindLastCharMb(text, '/'), text + 2);
}

TEST_F(Charset, SmallHelpers) {
    const uint8_t bytes[] = {0x41, 0x00, 0x0c, 0x30, 0x00, 0x00, 0x42, 0x00};
    char16_t out[4] = {9, 9, 9, 9};
    // Bytes are read as little-endian pairs: 0x41,0x00 becomes 0x41 and 0x0c,0x30 becomes 0x300c.
    WideFromLE16(bytes, out, 4);
    EXPECT_EQ(out[0], 0x41);
    EXPECT_EQ(out[1], 0x300c);
    EXPECT_EQ(out[2], 0);
    EXPECT_EQ(out[3], 9);  // stops after the zero
    EXPECT_TRUE(IsPlainAscii(""));
    EXPECT_TRUE(IsPlainAscii("readme.txt"));
    // A tab does not count as plain.
    EXPECT_FALSE(IsPlainAscii("a\tb"));
    EXPECT_FALSE(IsPlainAscii(u"\u00e9"));
    EXPECT_EQ(EmptyIfNull(nullptr)[0], 0);
}

}  // namespace
