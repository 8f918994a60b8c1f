#include "ui/html_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/charset.h"
#include "base/memory.h"
#include "base/os_posix.h"

namespace {

const std::string kStyle = "<style>body{font-family:\"Arial\";font-size:12;}</style>";

TEST(HasClosingTag, AClosingTagMakesAText) {
    struct Case {
        const char* text;
        bool html;
    };
    const Case kCases[] = {
        {"a</b>", true},
        {"a</", false},
        {"</123456789012345678>", false},  // the '>' at offset 20: too far
        {"</12345678901234567>", true},    // at offset 19
        {"<b>bold<b>", false},             // no closing tag: plain text
        {"<p>One</p>", true},
        {"", false},
    };
    for (const Case& c : kCases) EXPECT_EQ(HasClosingTag(c.text), c.html) << c.text;
}

std::string toHtml(const std::string& text) {
    std::vector<char> buffer(htmlCapacity(text.size()) + 1, 0);
    text.copy(buffer.data(), text.size());
    TextToHtml(buffer.data());
    return buffer.data();
}

TEST(TextToHtml, BlankLinesBecomeBreaksAndSpacesStay) {
    EXPECT_EQ(toHtml("a\r\nb"), kStyle + "a\r\nb");
    EXPECT_EQ(toHtml("a\r\n\r\nb"), kStyle + "a<br>b");
    EXPECT_EQ(toHtml("a\r\n\r\n\r\nb"), kStyle + "a<br><br>b");
    EXPECT_EQ(toHtml("a   b"), kStyle + "a &nbsp;&nbsp;b");
    EXPECT_EQ(toHtml("x < y & z"), kStyle + "x < y & z");  // nothing is escaped
    EXPECT_EQ(toHtml(std::string(100, ' ')).size(), kStyle.size() + 1 + 99 * 6);  // the bound
}

std::string toPlain(const char* text) {
    char* plain = HtmlToPlain(text);
    std::string result = plain != nullptr ? plain : "<null>";
    MemFree(plain);
    return result;
}

TEST(HtmlToPlain, TheFallbackRendering) {
    struct Case {
        const char* html;
        const char* plain;
    };
    const Case kCases[] = {
        {"<p>One</p>Two<br>Three", "One\r\n\r\nTwo\r\nThree"},
        {"<style>x{}</style>A", "A"},
        {"<STYLE>x{}</Style>A", "A"},
        {"A&amp;B</b>", "AB"},   // entities of HTML are dropped
        {"A&amp;B", "A&amp;B"},  // a plain text keeps them
        {"a\r\nb</b>", "a b"},   // line ends of HTML are spaces
        {"a\r\nb", "a\r\nb"},    // of a plain text they stay
        {"x < y", "x "},         // the rest is taken for a tag
        {"<br/>", ""},           // not a break
        {"a    b", "a b"},
        {"&unterminated entity is long</b>", "&unterminated entity is long"},
        {"<style>never closed", ""},
    };
    for (const Case& c : kCases) EXPECT_EQ(toPlain(c.html), c.plain) << c.html;
}

// A plain text through the fallback: single line ends become spaces, blank lines one line
// end, runs of spaces one space.
TEST(HtmlToPlain, APlainTextThroughTheFallback) {
    std::vector<char> buffer(htmlCapacity(40), 0);
    const std::string text = "Line one\r\nline two\r\n\r\nNew   paragraph";
    text.copy(buffer.data(), text.size());
    TextToHtml(buffer.data());
    EXPECT_EQ(toPlain(buffer.data()), "Line one line two\r\nNew paragraph");
}

class DocumentTest : public ::testing::Test {
protected:
    void SetUp() override {
        os::posix::SetCodePages(1250, 852);
        InitLeadBytes();
    }
    std::string document(const std::string& text, bool utf8) {
        std::vector<char> out(htmlCapacity(text.size()), 0);
        const size_t n = assembleDocument(text.c_str(), utf8, out.data());
        return std::string(out.data(), n);
    }
};

TEST_F(DocumentTest, HtmlTextsAreWrappedOnceAndPlainTextsConverted) {
    const std::string head =
        "<head><meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\"></head>";
    EXPECT_EQ(document("<b>x</b>", false), "<html><b>x</b></html>");
    EXPECT_EQ(document("  <HTML><b>x</b></html>", false), "<html><b>x</b></html>");
    EXPECT_EQ(document("a\r\n\r\nb", false), kStyle + "<html>a<br>b</html>");
    EXPECT_EQ(document("<b>x</b>", true), "\xEF\xBB\xBF<html>" + head + "<b>x</b></html>");
    // The ANSI letters of the code page arrive as UTF-8.
    EXPECT_EQ(document("\xE8</b>", true), "\xEF\xBB\xBF<html>" + head + "\xC4\x8D</b></html>");
}

}  // namespace
