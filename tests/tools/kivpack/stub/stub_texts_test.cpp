#include "tools/kivpack/stub/stub_texts.h"

#include <gtest/gtest.h>

#include "support/pe_image_builder.h"

namespace {

using Control = PeImageBuilder::Control;

// A dialog with every kind of control title: texts, an empty one, a repeated one, a
// picture by number, an icon by name, and a button of a named class.
PeImageBuilder smallStub() {
    // Strings 100, 101, 126 and 1137 are chosen apart from each other, so several string-table
    // blocks are involved.
    PeImageBuilder b;
    b.addStrings({{100, u"Zvolte c\u00edlovou slo\u017eku"},
                  {101, u"Extrahuji %s"},
                  {126, u"Chyba"},
                  {1137, u"Koment\u00e1\u0159"}});
    Control picture;
    picture.titleNumber = 101;
    picture.style = 0x0E;  // SS_BITMAP
    Control icon;
    icon.text = u"APPICON";
    icon.style = 0x03;  // SS_ICON
    // A button of a named class still counts as visible text, unlike the picture and the icon.
    Control button = textControl(u"&Instalovat");
    button.className = u"Button";
    b.addDialog(u"STARTDLG", u"Instala\u010dn\u00ed archiv",
                {picture, textControl(u"&C\u00edlov\u00e1 slo\u017eka"), textControl(u""), icon,
                 button, textControl(u"Zru\u0161it"), textControl(u"&Instalovat")});
    b.addDialog(u"RENAMEDLG", u"", {textControl(u"na"), textControl(u"OK")});
    return b;
}

TEST(readStubTexts, ReadsStringsAndTheVisibleTextsOfNamedDialogs) {
    for (bool is64 : {false, true}) {
        StubTexts texts;
        std::string error;
        ASSERT_TRUE(readStubTexts(smallStub().build(is64), texts, error)) << error;
        const std::map<uint32_t, std::u16string> strings = {
            {100, u"Zvolte c\u00edlovou slo\u017eku"},
            {101, u"Extrahuji %s"},
            {126, u"Chyba"},
            {1137, u"Koment\u00e1\u0159"}};
        EXPECT_EQ(texts.strings, strings);
        ASSERT_EQ(texts.dialogs.size(), 2u);
        // Named resources come in the directory's order, by name.
        EXPECT_EQ(texts.dialogs[0].name, "RENAMEDLG");
        EXPECT_EQ(texts.dialogs[0].texts, (std::vector<std::u16string>{u"na", u"OK"}));
        const StubTexts::Dialog* start = texts.findDialog("STARTDLG");
        ASSERT_NE(start, nullptr);
        // From the seven controls only four texts remain after the caption: the picture by number,
        // the icon by name and the empty text are dropped, and the repeated &Instalovat is kept
        // once at its first place.
        EXPECT_EQ(start->texts, (std::vector<std::u16string>{u"Instala\u010dn\u00ed archiv",
                                                             u"&C\u00edlov\u00e1 slo\u017eka",
                                                             u"&Instalovat", u"Zru\u0161it"}));
        // Dialog lookup by name is case-sensitive.
        EXPECT_EQ(texts.findDialog("startdlg"), nullptr);
    }
}

TEST(readStubTexts, TakesTheFirstLanguageAndSkipsNumberedDialogs) {
    PeImageBuilder b;
    // String 5 exists under two languages; the 0x405 copy must be the one kept.
    b.addStrings({{5, u"\u010ce\u0161tina"}}, 0x405);
    b.addStrings({{5, u"English"}}, 0x409);
    // A dialog resource with an empty name and id 7 is numbered, so it yields no entry at all.
    b.add(5, u"", 7, 0x405, PeImageBuilder::dialogTemplate(u"Numbered", {textControl(u"x")}));
    StubTexts texts;
    std::string error;
    ASSERT_TRUE(readStubTexts(b.build(), texts, error)) << error;
    EXPECT_EQ(texts.strings.at(5), u"\u010ce\u0161tina");
    EXPECT_TRUE(texts.dialogs.empty());
}

// Takes the image by value so each case damages its own copy.
std::vector<uint8_t> withByte(std::vector<uint8_t> image, size_t at, uint8_t value) {
    image[at] = value;
    return image;
}

TEST(readStubTexts, RefusesWhatIsNotAStubWithResources) {
    const std::vector<uint8_t> good = smallStub().build();
    // Cut after the headers but inside the resources, so the headers still parse.
    std::vector<uint8_t> truncated(good.begin(), good.begin() + 0x230);
    PeImageBuilder oldLayout;
    std::vector<uint8_t> plain = PeImageBuilder::dialogTemplate(u"Old", {});
    plain[2] = 0;  // no extended signature: a DIALOG template
    oldLayout.add(5, u"OLDDLG", 0, 0x409, plain);
    struct Case {
        const char* what;
        std::vector<uint8_t> image;
        const char* error;
    };
    const Case kCases[] = {
        {"an ELF file", {0x7F, 'E', 'L', 'F', 2, 1, 1, 0}, "not a Windows executable"},
        {"headers only", std::vector<uint8_t>(good.begin(), good.begin() + 0x60),
         "damaged executable headers"},
        {"no resource directory", withByte(good, 0x40 + 24 + 96 + 17, 0), "no resources"},
        {"resources cut short", truncated, "damaged resources"},
        {"a DIALOG template", oldLayout.build(),
         "the dialog template OLDDLG is not of the extended layout (DIALOGEX)"},
    };
    for (const Case& c : kCases) {
        StubTexts texts;
        std::string error;
        EXPECT_FALSE(readStubTexts(c.image, texts, error)) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
    }
}

// The resource sources the stand-in is made of give every text of the installer.
TEST(readStubTexts, ReadsTheInstallersTextsFromTheStandIn) {
    StubTexts texts;
    std::string error;
    ASSERT_TRUE(readStubTexts(standInStub(), texts, error)) << error;
    EXPECT_EQ(texts.strings.at(126), u"Chyba");
    EXPECT_EQ(texts.strings.count(122), 0u);
    EXPECT_EQ(texts.strings.at(127).find(u".\nPodrobnosti"), 39u);
    for (const char* name :
         {"STARTDLG", "REPLACEFILEDLG", "RENAMEDLG", "LICENSEDLG", "GETPASSWORD1"}) {
        ASSERT_NE(texts.findDialog(name), nullptr) << name;
    }
    EXPECT_EQ(texts.findDialog("STARTDLG")->texts.front(), u"Instala\u010dn\u00ed archiv Tesselu");
}

}  // namespace
