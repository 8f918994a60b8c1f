#include "base/ui_text.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "base/charset.h"
#include "base/os_posix.h"
#include "tests/support/reported_messages.h"

namespace {

class UiTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        os::posix::SetCodePages(1250, 852);
        InitLeadBytes();
    }
    void TearDown() override { setTextLookup(nullptr); }
};

// Every message the code reports has a text: a report without one would raise the exit
// code with nothing in the log.
TEST_F(UiTextTest, EveryReportedMessageHasAText) {
    for (uint32_t number : kReportedMessages) EXPECT_STRNE(uiText(number), "") << number;
    EXPECT_STREQ(uiText(MsgErrorCaption), "Chyba");
    EXPECT_STREQ(uiText(150), "");  // not in the table: only a messages block supplies it
}

TEST_F(UiTextTest, TheLookupTranslatesInPlace) {
    setTextLookup([](char* text, int capacity) {
        if (strcmp(text, "Chyba") == 0) snprintf(text, static_cast<size_t>(capacity), "Error");
    });
    EXPECT_STREQ(uiText(MsgErrorCaption), "Error");
    EXPECT_STREQ(uiText(MsgClose), "Zav\xf8\xedt");  // no translation: the text as it is
}

TEST_F(UiTextTest, EightBuffersInTurn) {
    const char* first = uiText(MsgClose);
    for (int i = 0; i < 7; i++) uiText(MsgErrorCaption);
    EXPECT_STREQ(first, "Zav\xf8\xedt");        // still valid after seven more calls
    EXPECT_EQ(uiText(MsgErrorCaption), first);  // the ninth reuses the first buffer
    EXPECT_STREQ(first, "Chyba");
}

}  // namespace
