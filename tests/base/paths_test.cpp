/*
 * Checks the path helpers against tables of inputs and expected outputs, and streams each input
 * into the failure message so a failing case names itself. The fixture sets the code pages and
 * rebuilds the lead-byte table before every test, because splitting names, finding separators and
 * stepping over characters all read that global table. One test switches to code page 932 and sets
 * the pages back before it ends. Helpers that change text work in place on a 64-byte copy; the
 * others return pointers into their input.
 */
#include "base/paths.h"

#include <gtest/gtest.h>

#include <string>

#include "base/charset.h"
#include "base/os_posix.h"
#include "base/strings.h"

namespace {

class Paths : public ::testing::Test {
protected:
    void SetUp() override {
        // InitLeadBytes builds its table from the pages set just before it, so these two calls
        // must stay in this order.
        os::posix::SetCodePages(1252, 850);
        InitLeadBytes();
    }
};

struct Case {
    const char* in;
    const char* out;
};

TEST_F(Paths, NamePartAndExtension) {
    // The name part is whatever follows the last '\', '/' or drive colon. A trailing separator
    // leaves an empty name, and an empty path gives an empty name, not null.
    const Case kNames[] = {{"C:\\a\\b.txt", "b.txt"},
                           {"C:b.txt", "b.txt"},
                           {"dir\\", ""},
                           {"a/b", "b"},
                           {"plain", "plain"},
                           {"", ""}};
    for (const Case& c : kNames) EXPECT_STREQ(NamePartOf(c.in), c.out) << c.in;
    // The extension starts at the last dot and keeps that dot, so a name that is only a dot and a
    // word counts wholly as extension. A dot that sits before a separator gives nullptr rather
    // than an empty string.
    EXPECT_STREQ(ExtensionOf("file."), ".");
    EXPECT_STREQ(ExtensionOf(".profile"), ".profile");
    EXPECT_EQ(ExtensionOf("a.b\\c"), nullptr);
    // The comparison ignores case and takes the extension without its dot. It looks only at the
    // last name part, so "x.kiv\setup" does not match.
    EXPECT_TRUE(ExtensionEquals("x\\setup.KIV", "kiv"));
    EXPECT_FALSE(ExtensionEquals("x.kiv\\setup", "kiv"));
}

TEST_F(Paths, CutToParentAndRoot) {
    // CutToParent drops the last name in place but keeps a root whole: "C:\file" keeps "C:\" and
    // "\file" keeps "\". A trailing separator drops only itself, and a bare name becomes empty.
    const Case kParents[] = {{"C:\\dir\\file", "C:\\dir"},
                             {"C:\\file", "C:\\"},
                             {"\\file", "\\"},
                             {"C:file", "C:"},
                             {"dir\\", "dir"},
                             {"file", ""},
                             {"C:\\", "C:\\"}};
    for (const Case& c : kParents) {
        char buffer[64];
        CopyString(buffer, c.in);
        CutToParent(buffer);
        EXPECT_STREQ(buffer, c.out) << c.in;
    }
    // A network root is the server and share, with a trailing separator only when the input has
    // one after the share. A server with no share, or a relative path, gives an empty root.
    const Case kRoots[] = {{"\\\\srv\\share", "\\\\srv\\share"},
                           {"\\\\srv\\share\\x", "\\\\srv\\share\\"},
                           {"\\\\srv", ""},
                           {"d:\\x", "d:\\"},
                           {"rel\\x", ""}};
    for (const Case& c : kRoots) {
        char buffer[64];
        RootOfPath(c.in, buffer);
        EXPECT_STREQ(buffer, c.out) << c.in;
    }
}

TEST_F(Paths, ValidAndFixedNames) {
    EXPECT_TRUE(IsValidFileName("C:x"));
    // Control characters pass this check even though FixFileName replaces them.
    EXPECT_TRUE(IsValidFileName("a\x01"));
    EXPECT_TRUE(IsValidFileName("a:b"));  // a colon at index 1 is a drive, whatever the letter
    EXPECT_FALSE(IsValidFileName("ab:c"));
    EXPECT_FALSE(IsValidFileName("x?"));
    EXPECT_FALSE(IsValidFileName(""));
    // FixFileName keeps the drive colon at index 1. It replaces each later colon, each of ? * < >
    // | " and the control byte with one '_'. The six characters after "c" therefore become six
    // underscores.
    char name[] = "C:a:b?c*<>|\"\x05.txt";
    FixFileName(name);
    EXPECT_STREQ(name, "C:a_b_c______.txt");
}

TEST_F(Paths, StripUnsafePrefixMakesNamesRelative) {
    // Every drive, leading separator, server and share is stripped, and so is everything up to the
    // last ".." component. For "a\..\win\a" that leaves "win\a". "...." and "..name" are not
    // parent references and stay as they are. A lone "\\srv" keeps "srv".
    const Case kUnsafe[] = {
        {"..\\..\\win\\a", "win\\a"},
        {"a\\..\\win\\a", "win\\a"},
        {"C:\\x\\y", "x\\y"},
        {"\\\\srv\\share\\x", "x"},
        {"C:..\\D:\\x", "x"},
        {"", ""},
        {"....", "...."},
        {"\\\\srv", "srv"},
        {"..name", "..name"},
        {".profile", ".profile"},
        {"..\\x", "x"},
        {"\\\\\\x", "x"},
        {"/abs/x", "abs/x"},
        {"..//..\\mixed/x", "mixed/x"},
        {"a/../../x", "x"},
    };
    for (const Case& c : kUnsafe) {
        EXPECT_STREQ(StripUnsafePrefix(c.in), c.out) << c.in;
        char buffer[64];
        CopyString(buffer, c.in);
        // The same buffer is passed as source and target, so the buffered form must cope with a
        // result that overlaps its input.
        StripUnsafePrefix(buffer, buffer);
        EXPECT_STREQ(buffer, c.out) << c.in;
    }
    char16_t wide[32] = u"C:\\..\\x\\y";
    StripUnsafePrefix(wide, wide);
    EXPECT_EQ(std::u16string(wide), u"x\\y");
}

TEST_F(Paths, DotTailsAreRecognised) {
    // True only when the last component is exactly "." or "..", after either kind of separator.
    for (const char* name : {".", "..", "x\\..", "a\\.", "x/.."})
        EXPECT_TRUE(IsDotPathTail(name)) << name;
    for (const char* name : {"a", "..a", "a..", "...", "a\\b.", ""})
        EXPECT_FALSE(IsDotPathTail(name)) << name;
}

TEST_F(Paths, WildcardMatch) {
    struct Match {
        const char* mask;
        const char* name;
        bool matches;
    };
    // "*.*" also matches names without a dot, and "*." matches names with no extension or only a
    // trailing dot. Matching ignores case, and '*' crosses separators. '?' needs one character,
    // and "a**" needs at least one character after "a".
    const Match kMatches[] = {
        {"*.*", "README", true},    {"*.*", "a.b.c", true},   {"*.", "README", true},
        {"*.", "README.", true},    {"*.", "a.txt", false},   {"*.txt", "A.TXT", true},
        {"*.txt", "a.b.txt", true}, {"*.txt", "atxt", false}, {"a.", "a", true},
        {"a*", "a", true},          {"a**", "a", false},      {"a**", "ab", true},
        {"?", "", false},           {"*?", "", false},        {"*", "dir\\file", true},
        {"a?c", "abc", true},       {"a?c", "ac", false},     {"*.t?t", "x.txt", true},
    };
    for (const Match& m : kMatches)
        EXPECT_EQ(WildcardMatch(m.mask, m.name), m.matches) << m.mask << " " << m.name;
}

TEST_F(Paths, MatchArchiveName) {
    struct Match {
        const char* mask;
        const char* name;
        bool matches;
    };
    // A folder mask covers the folder and everything below it, ignoring case and with either
    // separator, but not a sibling that only shares its prefix. A mask ending in a wildcard
    // matches at any depth below its folder. A full name must match whole.
    const Match kMatches[] = {
        {"*", "dir\\file.txt", true},
        {"*", "dir\\__KIV_x.tmp", false},
        {"docs", "docs", true},
        {"docs", "docs\\a.txt", true},
        {"docs", "DOCS/b\\c", true},
        {"docs", "docs2\\a", false},
        {"docs\\*.txt", "docs\\a.txt", true},
        {"docs\\*.txt", "docs\\sub\\b.txt", true},
        {"docs\\a.txt", "docs\\a.txt", true},
        {"docs\\a.txt", "docs\\b.txt", false},
        {"docs\\a.txt", "other\\a.txt", false},
    };
    for (const Match& m : kMatches)
        EXPECT_EQ(MatchArchiveName(m.mask, m.name), m.matches) << m.mask << " " << m.name;
}

TEST_F(Paths, VersionSuffixAndSlashes) {
    char a[] = "a;12";
    // With the last argument true, the name is cut at ';' even when no digits follow, as "a;x"
    // shows.
    EXPECT_EQ(TakeVersionSuffix(a, nullptr, true), 12u);
    EXPECT_STREQ(a, "a");
    char b[] = "a;";
    EXPECT_EQ(TakeVersionSuffix(b, nullptr, false), 0u);
    char c[] = "a;x";
    EXPECT_EQ(TakeVersionSuffix(c, nullptr, true), 0u);
    EXPECT_STREQ(c, "a");
    char16_t w[] = u"b;7";
    char d[] = "b";
    // The number and the cut come from the wide name here, since the narrow one has no suffix.
    EXPECT_EQ(TakeVersionSuffix(d, w, true), 7u);
    EXPECT_EQ(std::u16string(w), u"b");

    char s[] = "a/b/c";
    EXPECT_STREQ(SlashesToBackslashes(s), "a\\b\\c");
    char target[4];
    char longer[] = "a/b/c";
    // "a/b/c" needs six bytes, so a four-byte target gets an empty string rather than a truncated
    // path.
    EXPECT_STREQ(SlashesToBackslashes(longer, target, sizeof target), "");
}

// A trail byte equal to '\' inside a double-byte character is no separator.
TEST_F(Paths, DoubleByteTrailBytesAreNoSeparators) {
    os::posix::SetCodePages(932, 932);
    InitLeadBytes();
    EXPECT_TRUE(gLeadBytes.isDoubleByteCodePage);
    EXPECT_TRUE(IsLeadByte('\x95'));
    EXPECT_FALSE(IsLeadByte('a'));
    // The existing comment already covers this one.
    const char name[] = "dir\\\x95\\x.txt";  // 0x95 0x5C is one character
    EXPECT_STREQ(NamePartOf(name), "\x95\\x.txt");
    const char lone[] = "a\x95";
    EXPECT_EQ(NextChar(lone + 1), lone + 2);  // a lead byte before the terminator
    // The first 0x5C is the trail byte of the 0x95 pair, so the search skips it and stops at the
    // backslash before "b".
    EXPECT_STREQ(FindCharMb("\x95\\a\\b", '\\'), "\\b");
    // The lead-byte table is global, so this restores the fixture's pages for whatever runs next.
    os::posix::SetCodePages(1252, 850);
    InitLeadBytes();
}

}  // namespace
