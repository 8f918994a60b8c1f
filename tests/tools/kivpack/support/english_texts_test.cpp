/*
 * Checks that the English text lookup gives every reported message an English text with the same
 * use of %s as its source string, and that clearing the lookup brings back the installer's own
 * text. The fixture sets the code pages and the lead bytes for each test, then clears the lookup
 * and restores the other code pages afterwards.
 */
#include "tools/kivpack/support/english_texts.h"

#include <gtest/gtest.h>

#include "base/charset.h"
#include "base/os.h"
#include "base/os_posix.h"
#include "base/ui_text.h"
#include "tests/support/reported_messages.h"

namespace {

class EnglishTextsTest : public ::testing::Test {
protected:
    void SetUp() override {
        os::posix::SetCodePages(1250, 852);
        InitLeadBytes();
    }
    void TearDown() override {
        setTextLookup(nullptr);
        os::posix::SetCodePages(1252, 850);
        InitLeadBytes();
    }
};

// kivpack speaks English: every message the installer's code reports reads in English,
// with the same format directives, while the installer's own table stays Czech.
TEST_F(EnglishTextsTest, EveryReportedMessageReadsInEnglish) {
    // Taken before the switch so the text after clearing the lookup can be compared with it.
    const std::string czech = uiText(MsgCrcError);
    useEnglishTexts();
    for (uint32_t number : kReportedMessages) {
        const char* english = EnglishText(number);
        ASSERT_NE(english, nullptr) << number;
        EXPECT_STREQ(uiText(number), english) << number;
        char source[256] = {};
        ASSERT_TRUE(os::LoadString(number, source, sizeof source)) << number;
        // Only whether %s occurs is compared, not how often or any other directive.
        EXPECT_EQ(std::string(source).find("%s") != std::string::npos,
                  std::string(english).find("%s") != std::string::npos)
            << number;
    }
    EXPECT_STREQ(uiText(MsgCrcError), "CRC error in %s");
    setTextLookup(nullptr);
    EXPECT_EQ(uiText(MsgCrcError), czech);
}

}  // namespace
