#include "tools/kivpack/stub/translation.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "support/pe_image_builder.h"
#include "support/test_env.h"
#include "tools/kivpack/support/code_page_text.h"
#include "ui/message_table.h"

namespace {

using Control = PeImageBuilder::Control;

// Strings 128 and 129 collide once read in code page 1252, which the duplicate-reading case relies
// on.
StubTexts smallStubTexts() {
    PeImageBuilder b;
    b.addStrings({{101, u"Extrahuji %s"},
                  {125, u"Zav\u0159\u00edt"},
                  {126, u"Chyba"},
                  {128, u"By\u0165"},  // reads "Byt" in 1252, as 129 does
                  {129, u"Byt"}});
    b.addDialog(u"STARTDLG", u"Instala\u010dn\u00ed archiv",
                {textControl(u"&Proch\u00e1zet..."), textControl(u"Zru\u0161it")});
    StubTexts texts;
    std::string error;
    // EXPECT_TRUE rather than ASSERT_TRUE, because this helper returns a value and cannot use
    // ASSERT.
    EXPECT_TRUE(readStubTexts(b.build(), texts, error)) << error;
    return texts;
}

// textKey must end the key with a zero inside the nine-byte buffer, because the conversion to
// std::string reads up to it.
std::string keyOf(char prefix, const char* extra, const char* source) {
    char key[9];
    textKey(key, prefix, extra, source);
    return key;
}

// The translation file's errors name the file and the line, and say what is wrong.
TEST(Translation, RefusesWrongLinesWithTheirNumber) {
    struct Case {
        const char* file;
        const char* error;
    };
    const Case kCases[] = {
        {"codepage = 1252\n[strings]\n\"Chyba\" = \"Error\n",
         "en.txt:3: missing closing quotation mark"},
        {"codepage = 1252\n[strings]\n\"Chyba = \"Error\"\n",
         "en.txt:3: expected = after the source text"},
        {"codepage = 1252\n[strings]\n\"Chyba\" = \"Err\\or\"\n",
         "en.txt:3: unknown escape \\o (known: \\\" \\\\ \\n \\r \\t)"},
        {"codepage = 1252\n[strings]\n\"Chybka\" = \"Error\"\n",
         "en.txt:3: \"Chybka\" is not a string-table text in the stub"},
        {"codepage = 1252\n[STARTDLG]\n\"Chyba\" = \"Error\"\n",
         "en.txt:3: \"Chyba\" is not a text of the dialog template STARTDLG in the stub"},
        {"codepage = 1252\n[strings]\n\"Extrahuji %s\" = \"Extracting %d\"\n",
         "en.txt:3: the translation \"Extracting %d\" has other format directives than its "
         "source \"Extrahuji %s\": the same %s, %d ... in the same order"},
        {"codepage = 1252\n[strings]\n\"Extrahuji %s\" = \"Extracting\"\n",
         "en.txt:3: the translation \"Extracting\" has other format directives than its source "
         "\"Extrahuji %s\": the same %s, %d ... in the same order"},
        {"codepage = 1252\n[strings]\n\"Chyba\" = \"100% Error %s\"\n",
         "en.txt:3: the translation \"100% Error %s\" has other format directives than its "
         "source \"Chyba\": the same %s, %d ... in the same order"},
        {"codepage = 1252\n[strings]\n\"Chyba\" = \"Chyba \xC5\x99\"\n",
         "en.txt:3: \"Chyba \xC5\x99\": code page 1252 has no character U+0159 (\xC5\x99)"},
        {"codepage = 1252\n[strings]\n\"Chyba\" = \"a\x01z\"\n",
         "en.txt:3: control character U+0001 in the translation (only \\n \\r \\t are allowed)"},
        {"codepage = 1252\n[strings]\n\"Chyba\x7f\" = \"Error\"\n",
         "en.txt:3: control character U+007F in the source (only \\n \\r \\t are allowed)"},
        {"codepage = 1252\n[strings]\n\"Chyba\" = \"\xC3\"\n", "en.txt:3: the line is not UTF-8"},
        {"codepage = 1252\n[strings]\n\"Chyba\" = \"A\"\n\n\"Chyba\" = \"B\"\n",
         "en.txt:5: \"Chyba\" is given twice in this section (first on line 3)"},
        {"codepage = 1252\n[strings]\n\"Byt\" = \"A\"\n\"By\xC5\xA5\" = \"B\"\n",
         "en.txt:4: \"By\xC5\xA5\" and \"Byt\" (line 3) read the same in code page 1252: give "
         "one of them only"},
        {"[strings]\n", "en.txt:1: codepage = ... belongs before the first section"},
        {"# nothing\n",
         "en.txt:1: no codepage line: give the ANSI code page of the systems the "
         "installer is for, codepage = 1252 for example"},
        {"codepage = 65001\n",
         "en.txt:1: codepage 65001 is not an ANSI code page of Windows "
         "(874, 932, 936, 949, 950, 1250 ... 1258)"},
        {"codepage = 1252\n[strings]\ncodepage = 1250\n",
         "en.txt:3: codepage belongs before the first section"},
        {"codepage = 1252\nlayout = up\n", "en.txt:2: layout is rtl or ltr"},
        {"codepage = 1252\n\"Chyba\" = \"Error\"\n",
         "en.txt:2: a text before the first section ([strings] or [TEMPLATE])"},
        {"codepage = 1252\n[LICENSEDLG]\n",
         "en.txt:2: [LICENSEDLG] is neither [strings] nor a dialog template of the stub (its "
         "templates: STARTDLG)"},
        {"codepage = 1252\n[strings]\nscale = 120*110\n",
         "en.txt:3: scale belongs in a dialog's section"},
        {"codepage = 1252\n[STARTDLG]\nscale = 120x110\n",
         "en.txt:3: scale is WIDTH*HEIGHT in percent, 1 to 1000 each, 120*110 for example"},
        {"codepage = 1252\ncolour = red\n",
         "en.txt:2: unknown setting colour (known: codepage, layout, scale)"},
        {"codepage = 1252\n[strings]\n\"Chyba\" = \"Error\" x\n",
         "en.txt:3: unexpected text after the translation"},
    };
    const StubTexts stub = smallStubTexts();
    for (const Case& c : kCases) {
        Translation t;
        std::string error;
        // A fresh Translation for each case, so no state from an earlier case can mask an error.
        EXPECT_FALSE(t.parse("en.txt", c.file, stub, error)) << c.file;
        EXPECT_EQ(error, c.error);
    }
}

TEST(Translation, RefusesTextsLongerThanTheInstallerKeeps) {
    const StubTexts stub = smallStubTexts();
    Translation t;
    std::string error;
    // 255 bytes is the longest string-table translation accepted; one more is refused, and the
    // message quotes the text and gives both numbers.
    const std::string fits =
        "codepage = 1252\n[strings]\n\"Chyba\" = \"" + std::string(255, 'e') + "\"\n";
    EXPECT_TRUE(t.parse("en.txt", fits, stub, error)) << error;
    const std::string tooLong =
        "codepage = 1252\n[strings]\n\"Chyba\" = \"" + std::string(256, 'e') + "\"\n";
    EXPECT_FALSE(t.parse("en.txt", tooLong, stub, error));
    EXPECT_NE(error.find("en.txt:3: \"eee"), std::string::npos) << error;
    EXPECT_NE(error.find("\" is 256 bytes; the installer keeps 255 of a string-table text"),
              std::string::npos)
        << error;
}

// Blocks the installer's table reads back.
class TranslationBlockTest : public RunTest {};

// The installer cuts a line to its buffer before it looks for the closing quotation mark:
// a text of the buffer's full length with one inside would lose its tail there.
TEST_F(TranslationBlockTest, AQuotationMarkInsideLeavesRoomForTheClosingOne) {
    const StubTexts stub = smallStubTexts();
    struct Case {
        size_t length;  // of the translation, a quotation mark at its start
        const char* dialog;
        bool accepted;
    };
    // With a quotation mark inside, the limit drops by one: 255 becomes 254 for string-table texts
    // and 1023 becomes 1022 for dialog texts. Each case pair sits on either side of that limit.
    const Case kCases[] = {{254, nullptr, true},
                           {255, nullptr, false},
                           {1022, "STARTDLG", true},
                           {1023, "STARTDLG", false}};
    for (const Case& c : kCases) {
        // The escaped quotation mark unescapes to one byte, so the text is 1 + (length-2) + 1
        // bytes: for 254, 1 + 252 + 1 = 254, ending in z.
        const std::string text = "\\\"" + std::string(c.length - 2, 'e') + "z";
        const std::string file =
            std::string("codepage = 1252\n") +
            (c.dialog ? "[STARTDLG]\n\"Zru\xC5\xA1it\"" : "[strings]\n\"Chyba\"") + " = \"" + text +
            "\"\n";
        Translation t;
        std::string error;
        EXPECT_EQ(t.parse("en.txt", file, stub, error), c.accepted) << c.length << " " << error;
        if (!c.accepted) {
            EXPECT_NE(error.find(" bytes; the installer keeps " + std::to_string(c.length - 1) +
                                 " of a " + (c.dialog ? "dialog" : "string-table") +
                                 " text with a quotation mark inside"),
                      std::string::npos)
                << error;
            continue;
        }
        // The same 100 filler bytes and the same trailer follow the block in every round trip
        // here, so MessageTable.load finds it.
        WriteFile("setup.exe", std::string(100, 'C') + t.block() + "Kiv!\x1A\x07");
        MessageTable table;
        ASSERT_TRUE(table.load("./setup.exe"));
        char out[1024];
        // The output buffer is the installer's own size for each kind, 1024 for dialogs and 256
        // for strings, so a cut tail would show in the checks below.
        table.lookup(out, c.dialog ? 1024 : 256, c.dialog ? "Zru\x9Ait" : "Chyba", c.dialog,
                     c.dialog ? TextKind::Dialog : TextKind::String);
        // The full length and the final z prove the tail survived the cut before the closing
        // quotation mark was sought.
        EXPECT_EQ(strlen(out), c.length);
        EXPECT_EQ(out[c.length - 1], 'z');
    }
}

// Keys are those of the texts as the installer reads them in the target code page; the
// texts are converted and escaped.
TEST(Translation, MakesTheBlockOfKeysAndEscapedTexts) {
    // The file mixes a byte-order mark, CRLF and LF line ends, trailing comments, padding around
    // =, and a # inside quotes that is not a comment.
    const std::string file =
        "\xEF\xBB\xBF# English\r\n"
        "codepage = 1252   # Western\r\n"
        "layout = rtl\r\n"
        "\r\n"
        "[strings]\r\n"
        "  \"Zav\xC5\x99\xC3\xADt\"  =  \"Close \\\"now\\\"\\n\\tor \\\\ later # not a "
        "comment\"\r\n"
        "\"Extrahuji %s\" = \"Extracting %s: \xC3\xA9t\xC3\xA9\"\n"
        "[STARTDLG]\n"
        "\"Instala\xC4\x8Dn\xC3\xAD archiv\" = \"Installer\"\n"
        "scale = 120*110\n";
    Translation t;
    std::string error;
    ASSERT_TRUE(t.parse("en.txt", file, smallStubTexts(), error)) << error;
    EXPECT_EQ(t.codePage, 1252u);
    EXPECT_TRUE(t.rightToLeft);
    // The layout setting comes first as its own entry. Each key is built from the source as read
    // in code page 1252, and each text is converted to 1252 with its escapes kept. The scale line
    // is keyed by its dialog with an empty source.
    const std::string expected =
        "***messages**\r\n" + keyOf('$', "LTR", "LTR") + "=\"RTL\"\r\n" +
        keyOf('s', nullptr, "Zavr\xEDt") +
        "=\"Close \\\"now\\\"\\n\\tor \\\\ later # not a comment\"\r\n" +
        keyOf('s', nullptr, "Extrahuji %s") + "=\"Extracting %s: \xE9t\xE9\"\r\n" +
        keyOf('$', "STARTDLG", "Instalacn\xED archiv") + "=\"Installer\"\r\n" +
        keyOf('$', "STARTDLG", "") + "=\"120*110\"\r\n";
    // Then the keys of the other code pages' readings.
    EXPECT_EQ(t.block().substr(0, expected.size()), expected);
    // The block ends with a zero byte.
    EXPECT_EQ(t.block().back(), '\0');
}

// An installer serves systems of every code page: each finds the translation under its own
// reading of the source, and where the file's code page keys a text, that key comes first.
TEST_F(TranslationBlockTest, EveryCodePagesReadingFindsTheTranslation) {
    PeImageBuilder b;
    b.addStrings({{128, u"By\u0165"}, {129, u"Byt"}});
    b.addDialog(u"STARTDLG", u"Instala\u010dn\u00ed archiv", {textControl(u"Zru\u0161it")});
    StubTexts stub;
    std::string error;
    ASSERT_TRUE(readStubTexts(b.build(), stub, error)) << error;
    Translation t;
    ASSERT_TRUE(t.parse("en.txt",
                        "codepage = 1250\n[strings]\n\"By\xC5\xA5\" = \"Byte\"\n"
                        "\"Byt\" = \"Flat\"\n[STARTDLG]\n"
                        "\"Instala\xC4\x8Dn\xC3\xAD archiv\" = \"Installer\"\n"
                        "\"Zru\xC5\xA1it\" = \"Cancel\"\n",
                        stub, error))
        << error;
    WriteFile("setup.exe", std::string(100, 'C') + t.block() + "Kiv!\x1A\x07");
    MessageTable table;
    ASSERT_TRUE(table.load("./setup.exe"));
    // Each code page's best-fit reading of a source must find the same translation, including the
    // double-byte code pages.
    for (uint32_t cp : {1250u, 1251u, 1252u, 1253u, 1257u, 874u, 932u, 936u, 949u, 950u}) {
        char out[1024];
        const std::string caption = bestFitText(cp, u"Instala\u010dn\u00ed archiv");
        table.lookup(out, sizeof out, caption.c_str(), "STARTDLG", TextKind::Dialog);
        EXPECT_STREQ(out, "Installer") << "code page " << cp << ": " << caption;
        const std::string cancel = bestFitText(cp, u"Zru\u0161it");
        table.lookup(out, sizeof out, cancel.c_str(), "STARTDLG", TextKind::Dialog);
        EXPECT_STREQ(out, "Cancel") << "code page " << cp << ": " << cancel;
        // "Byť" reads "Byt" where the code page lacks "ť": "Byt" keeps its own translation.
        table.lookup(out, sizeof out, "Byt", nullptr, TextKind::String);
        EXPECT_STREQ(out, "Flat") << "code page " << cp;
    }
    char out[256];
    // A reading that keeps the source distinct from Byt still finds its own translation.
    table.lookup(out, sizeof out, "By\x9D", nullptr, TextKind::String);
    EXPECT_STREQ(out, "Byte");
}

// In a double-byte code page a trail byte may be a backslash; the installer unescapes the
// block byte by byte, so the block doubles it.

TEST_F(TranslationBlockTest, TrailBackslashesSurviveTheInstallersUnescaping) {
    Translation t;
    std::string error;
    // "ソn" is 83 5C 6E in code page 932: unescaped as it stands it would end in a line feed.
    ASSERT_TRUE(t.parse("ja.txt", "codepage = 932\n[strings]\n\"Chyba\" = \"\xE3\x82\xBDn\"\n",
                        smallStubTexts(), error))
        << error;
    WriteFile("setup.exe", std::string(100, 'C') + t.block() + "Kiv!\x1A\x07");
    MessageTable table;
    ASSERT_TRUE(table.load("./setup.exe"));
    char out[256];
    table.lookup(out, sizeof out, "Chyba", nullptr, TextKind::String);
    // The trail byte comes back as a single 0x5C followed by n, not as a line feed.
    EXPECT_STREQ(out, "\x83\x5Cn");
}

// The template lists every text once beside itself, in a code page that has them all, and
// reads back as a translation that changes nothing.
TEST(translationTemplate, ListsEveryTextAndReadsBack) {
    const StubTexts stub = smallStubTexts();
    const std::string text = translationTemplate(stub);
    EXPECT_NE(text.find("\ncodepage = 1250\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n[strings]\n\"Extrahuji %s\" = \"Extrahuji %s\"\n"), std::string::npos);
    EXPECT_NE(text.find("\n[STARTDLG]\n\"Instala\xC4\x8Dn\xC3\xAD archiv\" = "), std::string::npos);
    Translation t;
    std::string error;
    ASSERT_TRUE(t.parse("template.txt", text, stub, error)) << error;
    // At least the 5 strings and 3 dialog texts of smallStubTexts, 8 in all, plus keys for other
    // code pages' readings.
    EXPECT_GE(t.entries.size(), 8u);  // with the other code pages' readings
    EXPECT_EQ(t.codePage, 1250u);

    PeImageBuilder ascii;
    ascii.addStrings({{1, u"Error"}});
    StubTexts plain;
    ASSERT_TRUE(readStubTexts(ascii.build(), plain, error));
    // A stub whose texts are all ASCII gets code page 1252 in its template.
    EXPECT_NE(translationTemplate(plain).find("\ncodepage = 1252\n"), std::string::npos);
}

TEST(makeMessagesBlock, RefusesAStubTooLargeForTheSearch) {
    PeImageBuilder b;
    b.addStrings({{126, u"Chyba"}});
    std::vector<uint8_t> stub = b.build();
    const std::string file = "codepage = 1252\n[strings]\n\"Chyba\" = \"Error\"\n";
    std::string block, error;
    // kMessagesLastStart is 130816 by the error below: a stub of exactly that size is accepted,
    // one byte more is refused.
    stub.resize(kMessagesLastStart);
    EXPECT_TRUE(makeMessagesBlock("en.txt", file, stub, block, error)) << error;
    stub.resize(kMessagesLastStart + 1);
    EXPECT_FALSE(makeMessagesBlock("en.txt", file, stub, block, error));
    EXPECT_EQ(error,
              "the stub is 130817 bytes: the installer looks for a messages block only "
              "in the first 130816 bytes of its file");
    // A stub that readStubTexts refuses makes makeMessagesBlock fail, with that error wrapped in
    // its own message.
    EXPECT_FALSE(makeMessagesBlock("en.txt", file, {'M', 'Z'}, block, error));
    EXPECT_EQ(error, "the stub's texts cannot be read: not a Windows executable");
}

TEST(makeMessagesBlock, RefusesABlockLargerThanTheInstallerReads) {
    PeImageBuilder b;
    std::map<uint32_t, std::u16string> strings;
    // Each source is unique: the letter gives n modulo 26 and the count of x gives n/26, so all
    // 300 strings differ.
    for (uint32_t n = 0; n < 300; n++)
        strings[n] = u"Text " + std::u16string(1, u'A' + n % 26) + std::u16string(n / 26 + 1, u'x');
    b.addStrings(strings);
    std::string file = "codepage = 1252\n[strings]\n";
    for (uint32_t n = 0; n < 300; n++) {
        // 300 translations of 240 bytes each are 72000 bytes before keys, over the 65536 the
        // installer reads.
        file += "\"Text " + std::string(1, static_cast<char>('A' + n % 26)) +
                std::string(n / 26 + 1, 'x') + "\" = \"" + std::string(240, 'y') + "\"\n";
    }
    std::string block, error;
    EXPECT_FALSE(makeMessagesBlock("big.txt", file, b.build(), block, error));
    EXPECT_EQ(error.find("the messages block of big.txt is "), 0u) << error;
    EXPECT_NE(error.find(" bytes: the installer reads at most 65536"), std::string::npos) << error;
}

std::string readSourceFile(const std::string& relative) {
    // Reads in binary so line ends and a byte-order mark reach the parser unchanged.
    std::ifstream in(std::string(KIV_SOURCE_DIR) + "/" + relative, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// kivpack puts the English translation into an installer made of a stand-in stub, and the
// installer's table finds each text in English.
class EnglishInstallerTest : public RunTest {};

TEST_F(EnglishInstallerTest, TheTableReadsTheTranslationKivpackWrote) {
    const std::vector<uint8_t> stub = standInStub();
    WriteFile("stub.exe", std::string(stub.begin(), stub.end()));
    mkdir("payload", 0755);
    WriteFile("payload/readme.txt", "hello\n");
    const std::string command = std::string("\"") + KIVPACK_PATH +
                                "\" create --sfx stub.exe --messages \"" KIV_SOURCE_DIR
                                "/translations/en.txt\" -o setup.exe -C payload . 2>err.txt";
    // Stderr goes to err.txt, so a failure shows kivpack's message.
    ASSERT_EQ(system(command.c_str()), 0) << ReadFile("err.txt");

    MessageTable table;
    ASSERT_TRUE(table.load("./setup.exe"));
    // The messages block starts right after the stub's bytes.
    EXPECT_EQ(ReadFile("setup.exe").find("***messages**\r\n"), stub.size());
    struct Case {
        const char* source;  // as the installer reads it in code page 1252
        const char* dialog;  // null for the string table
        const char* english;
    };
    const Case kCases[] = {
        {"Chyba", nullptr, "Error"},
        {"Zavr\xedt", nullptr, "Close"},
        {"Extrahuji %s", nullptr, "Extracting %s"},
        {"Z\xe1hlav\xed souboru \"%s\" je po\x9akozeno", nullptr,
         "The header of the file \"%s\" is damaged"},
        {"Pri prov\xe1\x64\x65n\xed operace se vyskytly chyby.\nPodrobnosti najdete v "
         "informacn\xedm okne",
         nullptr, "Errors occurred during the operation.\nSee the information window for details"},
        {"Instalacn\xed archiv Tesselu", "STARTDLG", "Tessel Installer"},
        {"&Proch\xe1zet...", "STARTDLG", "&Browse..."},
        {"Zru\x9ait", "STARTDLG", "Cancel"},
        {"Zru\x9ait", "GETPASSWORD1", "Cancel"},
        {"Ne v\x9a&em", "REPLACEFILEDLG", "No to A&ll"},
        {"Chyba", "STARTDLG", "Chyba"},  // a string-table text is no dialog text
    };
    for (const Case& c : kCases) {
        char out[1024];
        table.lookup(out, sizeof out, c.source, c.dialog,
                     c.dialog == nullptr ? TextKind::String : TextKind::Dialog);
        EXPECT_STREQ(out, c.english) << c.source;
    }
    // The English translation leaves the direction left to right.
    table.decideDirection(false);
    EXPECT_FALSE(table.rightToLeft);
}

TEST_F(EnglishInstallerTest, AWrongTranslationLeavesNoInstaller) {
    const std::vector<uint8_t> stub = standInStub();
    WriteFile("stub.exe", std::string(stub.begin(), stub.end()));
    mkdir("payload", 0755);
    WriteFile("payload/readme.txt", "hello\n");
    std::string english = readSourceFile("translations/en.txt");
    const size_t at = english.find("\"Extracting %s\"");
    ASSERT_NE(at, std::string::npos);
    // 15 is the length of the quoted "Extracting %s", so exactly that text is swapped for one with
    // a different directive.
    english.replace(at, 15, "\"Extracting %d\"");
    WriteFile("en.txt", english);
    const int status =
        system(("\"" + std::string(KIVPACK_PATH) +
                "\" create --sfx stub.exe --messages en.txt -o setup.exe -C payload . "
                "2>err.txt")
                   .c_str());
    // Exit status 2, and no partly written installer left behind.
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_FALSE(pathExists("setup.exe"));
    // The error starts with the program name and then the file and line.
    EXPECT_EQ(ReadFile("err.txt").find("kivpack: en.txt:"), 0u) << ReadFile("err.txt");
    EXPECT_NE(ReadFile("err.txt").find("\"Extracting %d\" has other format directives"),
              std::string::npos);
}

}  // namespace
