/*
 * Tests MessageTable, which finds a block starting with ***messages*** in an executable before its
 * archive marker, unescapes it in place with form feeds for line ends, and looks up replacement
 * texts by an eight-digit hex key made from a kind prefix, an optional dialog name and the source
 * text. A lookup falls back to the source when there is no block or entry, or when a string
 * translation has other format directives, and cuts its result to the capacity without splitting a
 * double-byte character. RunTest supplies the test folder and the ui log.
 */
#include "ui/message_table.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <unistd.h>

#include <string>

#include "base/charset.h"
#include "base/error_report.h"
#include "base/os_posix.h"
#include "support/test_env.h"

namespace {

// The text a block starts with; load searches the file for it.
const std::string kMarker = "***messages***";
// Seven bytes including a zero, so the length is given explicitly; its first six bytes before a
// block stop the search.
const std::string kArchiveMarker("Kiv!\x1A\x07\x00", 7);

std::string keyOf(char prefix, const char* extra, const char* source) {
    // Eight hex digits and the terminator.
    char key[9];
    textKey(key, prefix, extra, source);
    return key;
}

// Texts of the string table as the block maps them: `key="value"`.
std::string Entry(const char* source, const std::string& value) {
    return keyOf('s', nullptr, source) + "=\"" + value + "\"";
}

// Fixture that writes setup.exe into the test folder and loads or looks up through one table per
// test.
class MessageTableTest : public RunTest {
protected:
    // An executable: `offset` bytes of code, the block, its terminator, then the archive.
    void writeExe(const std::string& block, size_t offset = 64) {
        WriteFile("setup.exe", std::string(offset, 'C') + block + std::string(1, '\0') +
                                   kArchiveMarker + std::string(100, 'A'));
    }
    bool loadBlock(const std::string& block, size_t offset = 64) {
        writeExe(block, offset);
        return table.load(".\\setup.exe");
    }
    std::string lookupText(const char* source, const char* extra = nullptr,
                           TextKind kind = TextKind::String, int capacity = 256) const {
        // The '#' padding past the capacity shows any write beyond it; c_str() then stops at the
        // terminator lookup wrote.
        std::string dest(capacity + 16, '#');
        table.lookup(&dest[0], capacity, source, extra, kind);
        EXPECT_EQ(dest[capacity + 1], '#') << "written beyond the capacity";
        return dest.c_str();
    }
    // The block as unescaped in place, without the terminator after blockLength.
    std::string Block() const { return std::string(table.blockText, table.blockLength); }

    MessageTable table;
};

TEST(textKey, IsTheCrcOfPrefixExtraAndSource) {
    struct Case {
        char prefix;
        const char* extra;
        const char* source;
        const char* key;
    };
    // Known keys for both prefixes, with no, empty and non-empty dialog names and an empty source.
    const Case kKeys[] = {
        {'s', nullptr, "Chyba", "ebeb288d"}, {'$', "LTR", "LTR", "50a17ae8"},
        {'$', "STARTDLG", "", "3478d231"},   {'$', "STARTDLG", "OK", "79b6591f"},
        {'s', "", "Hello", "0d87a053"},
    };
    for (const Case& c : kKeys) EXPECT_EQ(keyOf(c.prefix, c.extra, c.source), c.key) << c.source;
}

TEST_F(MessageTableTest, ReplacesTextsByKindAndDialog) {
    // The key ebeb288d appears twice and lines end in CR LF or LF; the first entry is the one
    // found.
    const std::string block = kMarker + "\r\n" + "ebeb288d=\"Error\"\r\n" +
                              keyOf('$', "STARTDLG", "OK") + "=\"Install\"\n" +
                              Entry("Chyba", "second entry of the same key") + "\n";
    ASSERT_TRUE(loadBlock(block));
    EXPECT_EQ(lookupText("Chyba"), "Error");
    // As a dialog text the same source has another key, so the string entry does not apply.
    EXPECT_EQ(lookupText("Chyba", nullptr, TextKind::Dialog), "Chyba");
    EXPECT_EQ(lookupText("OK", "STARTDLG", TextKind::Dialog), "Install");
    // The dialog name is part of the key: OK in another dialog is left alone.
    EXPECT_EQ(lookupText("OK", "LICENSEDLG", TextKind::Dialog), "OK");
    EXPECT_EQ(lookupText("OK"), "OK");
    // An empty source with no entry stays empty.
    EXPECT_EQ(lookupText(""), "");
    // Lookups report nothing.
    EXPECT_EQ(ui.log.size(), 0u);
}

TEST_F(MessageTableTest, UnescapesInPlaceAndSeparatesLinesByFormFeeds) {
    // Each raw CR and LF becomes its own form feed, so the three line-end bytes after the marker
    // give three; backslash escapes t, backslash, quote, n and r are decoded, an unknown one such
    // as q keeps its backslash, and an escaped backslash before n leaves a literal backslash and
    // n.
    ASSERT_TRUE(loadBlock(kMarker + "\r\n\nA\\tB\\\\C\\qD\\\"E\\n\\rF\\\\n\r"));
    EXPECT_EQ(Block(), kMarker + "\f\f\fA\tB\\C\\qD\"E\n\rF\\n\f");
    // The block stays zero-terminated just past blockLength.
    EXPECT_EQ(table.blockText[table.blockLength], 0);
}

TEST_F(MessageTableTest, EscapesAndLineEndsInValues) {
    struct Case {
        const char* stored;  // as written between the key line's quotation marks and beyond
        const char* shown;
    };
    const Case kValues[] = {
        {"two\\nlines\"", "two\nlines"},
        {"a\\rb\\tc\"", "a\rb\tc"},
        {"say \\\"hi\\\"\"", "say \"hi\""},
        {"C:\\\\dir\"", "C:\\dir"},
        {"keep \\x and \\\\n\"", "keep \\x and \\n"},
        {"value\" anything after the last quotation mark", "value"},
        {"a\"b\"c", "a\"b"},
        {"one\r\ntwo\"", "one\f"},  // a raw line break ends the entry, separator included
        {"no closing mark", "no closing mark\f"},
        {"\"", ""},
    };
    // Each case loads a fresh block whose Text value is followed by a raw CR LF and then a Next
    // entry.
    for (const Case& c : kValues) {
        ASSERT_TRUE(loadBlock(kMarker + "\n" + keyOf('s', nullptr, "Text") + "=\"" + c.stored +
                              "\r\n" + Entry("Next", "next")));
        EXPECT_EQ(lookupText("Text"), c.shown) << c.stored;
        // Next still being found shows the raw line end separated the entries whatever the value
        // held.
        EXPECT_EQ(lookupText("Next"), "next") << c.stored;
    }
}

TEST_F(MessageTableTest, OnlyWholeKeyLinesAreEntries) {
    // The key of the string text "Chyba" is ebeb288d.
    const std::string kBlocks[] = {
        kMarker + "\n ebeb288d=\"indented\"",
        kMarker + "\nebeb288d =\"spaced\"",
        kMarker + "\nebeb288d=unquoted\"",
        kMarker + "\nEBEB288D=\"upper case\"",
        kMarker + "\nxebeb288d=\"inside a line\"",
        kMarker + "ebeb288d=\"on the marker line\"",
        kMarker + "\nx\\nebeb288d=\"after an escaped line feed\"",
    };
    // None of these match: the key must start a line, in lower case, followed directly by an
    // equals sign and a quotation mark, and an escaped line feed does not start a line.
    for (const std::string& block : kBlocks) {
        ASSERT_TRUE(loadBlock(block));
        EXPECT_EQ(lookupText("Chyba"), "Chyba") << block;
    }
    // Blank lines in any mix of CR and LF before the key line do not matter.
    ASSERT_TRUE(loadBlock(kMarker + "\r\n\r\n\n\rebeb288d=\"after blank lines\""));
    EXPECT_EQ(lookupText("Chyba"), "after blank lines");
}

TEST_F(MessageTableTest, ALastLineIsReadWithinTheBlock) {
    const std::string key = keyOf('s', nullptr, "Text");
    struct Case {
        std::string tail;
        std::string shown;
    };
    const Case kTails[] = {
        {key + "=\"", ""},
        {key + "=", "Text"},
        {key, "Text"},
        {key.substr(0, 5), "Text"},
        {key + "=\"unterminated", "unterminated"},
        {key + "=\"" + std::string(300, 'v'), std::string(255, 'v')},
        {key + "=\"ends in a backslash\\", "ends in a backslash\\"},
    };
    // With a 1024-byte capacity the results show the value limit itself: an opening quotation mark
    // gives a value even with nothing after it, a key without one gives the source, and a 300-byte
    // value is cut to 255 bytes.
    for (const Case& c : kTails) {
        ASSERT_TRUE(loadBlock(kMarker + "\n" + c.tail));
        EXPECT_EQ(lookupText("Text", nullptr, TextKind::String, 1024), c.shown) << c.tail;
    }
}

TEST_F(MessageTableTest, TheBlockEndsAfter65536BytesWithoutATerminator) {
    // The 65,536th byte is a backslash and the file goes on with 'n': the escape is not
    // completed from beyond the block.
    const std::string key = keyOf('s', nullptr, "Text");
    // Padded to 65,535 bytes and ended with a backslash, so the block's last byte starts an
    // escape.
    std::string block = kMarker + "\n" + key + "=\"";
    block += std::string(65535 - block.size(), 'v') + "\\";
    ASSERT_EQ(block.size(), 65536u);
    // No zero after the block: it stops at 65,536 bytes, and the 'n' and the rest of the file are
    // not read into it.
    WriteFile("setup.exe", std::string(64, 'C') + block + "n" + std::string(70000, 'x'));
    ASSERT_TRUE(table.load(".\\setup.exe"));
    EXPECT_EQ(table.blockLength, 65536);
    // In place only the marker line's line feed changes, to a form feed; the trailing backslash
    // stays.
    block[kMarker.size()] = '\f';
    EXPECT_TRUE(Block() == block);
    EXPECT_EQ(table.blockText[65536], 0);
    // The value runs to the end of the block and is cut to 255 bytes.
    EXPECT_EQ(lookupText("Text", nullptr, TextKind::String, 1024), std::string(255, 'v'));
}

TEST_F(MessageTableTest, LongTextsAreCutToTheCapacity) {
    ASSERT_TRUE(loadBlock(kMarker + "\n" + Entry("Text", "abcdefghij") + "\n" +
                          Entry("Wide", "ab\x82\xa0\x82\xa2")));
    // Capacity 8 leaves seven bytes and the terminator; capacity 1 only the terminator.
    EXPECT_EQ(lookupText("Text", nullptr, TextKind::String, 8), "abcdefg");
    EXPECT_EQ(lookupText("Text", nullptr, TextKind::String, 1), "");
    // An unmatched source is cut the same way.
    EXPECT_EQ(lookupText("unknown source", nullptr, TextKind::String, 8), "unknown");
    // Cut between, never inside, double-byte characters.
    os::posix::SetCodePages(932, 932);
    InitLeadBytes();
    // Capacity 4: 'ab' and a pair would need five bytes with the terminator, so only 'ab'; 5 fits
    // one pair; 6 would split the second pair, so still one.
    EXPECT_EQ(lookupText("Wide", nullptr, TextKind::String, 4), "ab");
    EXPECT_EQ(lookupText("Wide", nullptr, TextKind::String, 5), "ab\x82\xa0");
    EXPECT_EQ(lookupText("Wide", nullptr, TextKind::String, 6), "ab\x82\xa0");
    // The source fallback is cut the same way: 'x' and a pair would need four bytes.
    EXPECT_EQ(lookupText("x\x82\xa0y", nullptr, TextKind::String, 3), "x");
}

TEST_F(MessageTableTest, LooksUpInPlace) {
    ASSERT_TRUE(loadBlock(kMarker + "\n" + Entry("Chyba", "Error")));
    char text[256] = "Chyba";
    // Source and destination may be the same buffer.
    table.lookup(text, sizeof text, text, nullptr, TextKind::String);
    EXPECT_STREQ(text, "Error");
    char unknown[16] = "Close";
    table.lookup(unknown, sizeof unknown, unknown, nullptr, TextKind::String);
    EXPECT_STREQ(unknown, "Close");

    MessageTable empty;
    char same[16] = "Chyba";
    // A table never loaded leaves the text as it is.
    empty.lookup(same, sizeof same, same, nullptr, TextKind::String);
    EXPECT_STREQ(same, "Chyba");
}

// A translation that would read other arguments than its source is never formatted: the
// built-in text is used instead. Dialog texts are not formatted, so they are taken as given.
TEST_F(MessageTableTest, ATranslationWithOtherDirectivesIsIgnored) {
    ASSERT_TRUE(loadBlock(kMarker + "\n" + Entry("Extrahuji %s", "Extracting %s") + "\n" +
                          Entry("Nelze otev\xf8\xedt %s", "Cannot open %d") + "\n" +
                          Entry("Zav\xf8\xedt", "Close %s")));
    char text[256] = "Extrahuji %s";
    table.lookup(text, sizeof text, text, nullptr, TextKind::String);
    EXPECT_STREQ(text, "Extracting %s");
    char wrong[256] = "Nelze otev\xf8\xedt %s";
    table.lookup(wrong, sizeof wrong, wrong, nullptr, TextKind::String);
    // The translation reads %d where the source reads %s, so the source is kept.
    EXPECT_STREQ(wrong, "Nelze otev\xf8\xedt %s");
    char added[256] = "Zav\xf8\xedt";
    table.lookup(added, sizeof added, added, nullptr, TextKind::String);
    // A directive the source lacks also rejects the translation.
    EXPECT_STREQ(added, "Zav\xf8\xedt");
}

TEST_F(MessageTableTest, TheRunsTableServesStringTexts) {
    writeExe(kMarker + "\n" + Entry("Chyba", "Error"));
    ASSERT_TRUE(installedMessages().load(".\\setup.exe"));
    char text[256] = "Chyba";
    // lookupStringText goes through the run-wide installedMessages table.
    lookupStringText(text, sizeof text);
    installedMessages().clear();
    EXPECT_STREQ(text, "Error");
    // After clear there is no block, so the text already replaced stays as it is.
    lookupStringText(text, sizeof text);
    EXPECT_STREQ(text, "Error");
}

TEST_F(MessageTableTest, FindsTheMarkerWithinTheSearchArea) {
    // Chunks start every 8176 bytes: markers across the first border, and the last
    // position the sixteenth chunk tests.
    const size_t kFound[] = {0, 8175, 8176, 8179, 8180, 8186, 8191, 8192, 130816};
    // 130816 is 16 x 8176; one byte further on the marker is not found.
    for (size_t offset : kFound) {
        EXPECT_TRUE(loadBlock(kMarker + "\n" + Entry("Chyba", "Error"), offset)) << offset;
        EXPECT_EQ(lookupText("Chyba"), "Error") << offset;
    }
    EXPECT_FALSE(loadBlock(kMarker + "\n" + Entry("Chyba", "Error"), 130817));
    // A failed search leaves no block, and lookups fall back to the source.
    EXPECT_EQ(table.blockText, nullptr);
    EXPECT_EQ(lookupText("Chyba"), "Chyba");
}

TEST_F(MessageTableTest, AnArchiveMarkerBeforeTheBlockHidesIt) {
    const std::string block = kMarker + "\n" + Entry("Chyba", "Error");
    EXPECT_FALSE(loadBlock(std::string("Kiv!\x1A\x07", 6) + block));
    // 8190 bytes in, the archive marker crosses the first chunk border and still stops the search.
    EXPECT_FALSE(loadBlock(std::string(8190, 'C') + std::string("Kiv!\x1A\x07", 6) + block));
    EXPECT_EQ(lookupText("Chyba"), "Chyba");
    // Five of the marker's six bytes are no marker.
    EXPECT_TRUE(loadBlock(std::string("Kiv!\x1A", 5) + block));
}

TEST_F(MessageTableTest, ShortAndMarkerlessFilesHaveNoBlock) {
    struct Case {
        std::string file;
        bool found;
    };
    // A file shorter than 16 bytes is never searched; the 16-byte one starting with ***messages**
    // is taken as a block, whole.
    const Case kFiles[] = {
        {"", false},
        {"***messages**", false},  // shorter than 16 bytes
        {"***messages**ab", false},
        {"***messages**abc", true},
        {"**messages**" + std::string(100, 'x'), false},
        {std::string(40000, 'x'), false},
    };
    for (const Case& c : kFiles) {
        WriteFile("setup.exe", c.file);
        EXPECT_EQ(table.load(".\\setup.exe"), c.found) << c.file.substr(0, 20);
        if (c.found) {
            // Without a terminator the block runs to the end of the file.
            EXPECT_EQ(Block(), c.file);
        }
        EXPECT_EQ(table.blockText != nullptr, c.found);
    }
}

TEST_F(MessageTableTest, FailuresAreSilentAndLeaveNoBlock) {
    const std::string block = kMarker + "\n" + Entry("Chyba", "Error");
    ASSERT_TRUE(loadBlock(block));
    // A failed load also drops the block loaded before it.
    EXPECT_FALSE(table.load(".\\missing.exe"));
    EXPECT_EQ(table.blockText, nullptr);
    EXPECT_EQ(table.blockLength, 0);

    struct Case {
        os::posix::FailOp op;
        int skip;
    };
    const Case kFailures[] = {
        {os::posix::FailOp::Read, 0},  // the first chunk
        {os::posix::FailOp::Read, 1},  // the block itself
        {os::posix::FailOp::Seek, 0}, {os::posix::FailOp::Seek, 1}, {os::posix::FailOp::Close, 0},
    };
    writeExe(block);
    for (const Case& c : kFailures) {
        os::posix::InjectFailure(c.op, 1, c.skip);
        const bool loaded = table.load(".\\setup.exe");
        os::posix::ClearFailures();
        // A load may still succeed despite the injected failure; either way lookups fall back or
        // translate without error.
        if (loaded) {
            EXPECT_EQ(lookupText("Chyba"), "Error");
        }
        EXPECT_EQ(lookupText("Text"), "Text");
    }
    // No failure is logged or changes the exit code.
    EXPECT_EQ(ui.log.size(), 0u);
    EXPECT_EQ(gErrors.exitCode, ExitCode::Success);
}

TEST_F(MessageTableTest, ANameWithoutPathIsTheExecutablesNeighbour) {
    writeExe(kMarker + "\n" + Entry("Chyba", "Error"));
    EXPECT_FALSE(table.load("setup.exe"));  // not taken from the current folder

    // The file goes beside the running test binary, named by process id so that parallel runs do
    // not collide.
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    std::string neighbour(self, static_cast<size_t>(n));
    const std::string name = "message_table_test_" + std::to_string(getpid()) + ".exe";
    neighbour = neighbour.substr(0, neighbour.rfind('/') + 1) + name;
    WriteFile(neighbour, std::string(64, 'C') + kMarker + "\n" + Entry("Chyba", "Error"));
    const bool loaded = table.load(name.c_str());
    // Removed before the checks so that it is deleted even when they fail.
    unlink(neighbour.c_str());
    EXPECT_TRUE(loaded);
    EXPECT_EQ(lookupText("Chyba"), "Error");
}

TEST_F(MessageTableTest, DirectionFromTheResourceOrTheLayoutEntry) {
    struct Case {
        const char* layout;  // the value of the layout key, or null for no block
        bool rtlResource;
        bool rightToLeft;
    };
    // 50a17ae8 is the key of '$', LTR, LTR; a layout value of exactly RTL makes the table
    // right-to-left, and any other value, LTR included, leaves the direction from the resource.
    const Case kDirections[] = {
        {nullptr, false, false}, {nullptr, true, true}, {"RTL", false, true},   {"LTR", true, true},
        {"RTL ", false, false},  {"rtl", false, false}, {"RTLX", false, false},
    };
    for (const Case& c : kDirections) {
        table.clear();
        if (c.layout != nullptr) {
            ASSERT_TRUE(loadBlock(kMarker + "\r\n50a17ae8=\"" + c.layout + "\"\r\n"));
        }
        // Set to the opposite first so that each case shows decideDirection writes the field.
        table.rightToLeft = !c.rightToLeft;
        table.decideDirection(c.rtlResource);
        EXPECT_EQ(table.rightToLeft, c.rightToLeft) << (c.layout ? c.layout : "no block");
    }
}

}  // namespace
