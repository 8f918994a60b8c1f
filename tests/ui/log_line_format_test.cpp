/*
 * Checks the character format for log lines: an error line sets bold and a dark red with automatic
 * colour cleared, and the line after it drops bold and takes automatic colour back. Other effect
 * bits pass through.
 */
#include "ui/log_line_format.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t kAuto = LogLineFormat::kEffectAutoColor;
constexpr uint32_t kBold = LogLineFormat::kEffectBold;
// An effect bit other than bold and automatic colour, to show such bits are kept.
constexpr uint32_t kItalic = 0x2;

TEST(LogLineFormat, ErrorLinesAreBoldDarkRedAndTheNextLineIsPlainAgain) {
    const LogLineFormat error = LogLineFormat::forLine(kAuto | kItalic, true);
    EXPECT_EQ(error.mask, LogLineFormat::kMaskBold | LogLineFormat::kMaskColor);
    EXPECT_EQ(error.effects, kBold | kItalic);  // no automatic colour: the red counts
    EXPECT_EQ(error.color, 0x0000A0u);

    const LogLineFormat after = LogLineFormat::afterError(error.effects);
    EXPECT_EQ(after.mask, LogLineFormat::kMaskBold | LogLineFormat::kMaskColor);
    EXPECT_EQ(after.effects, kAuto | kItalic);
}

TEST(LogLineFormat, NormalLinesTakeOnlyTheDefaultBoldness) {
    const LogLineFormat normal = LogLineFormat::forLine(kAuto, false);
    EXPECT_EQ(normal.mask, LogLineFormat::kMaskBold);  // the colour is left alone
    EXPECT_EQ(normal.effects & kBold, 0u);
}

}  // namespace
