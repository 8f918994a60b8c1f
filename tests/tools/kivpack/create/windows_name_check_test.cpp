#include "tools/kivpack/create/windows_name_check.h"

#include <gtest/gtest.h>

namespace {

struct NameCase {
    const char* name;
    bool valid;
    const char* renamed;  // what validWindowsName makes of it
};
const NameCase kNames[] = {
    {"readme.txt", true, "readme.txt"},
    {"a\\b", false, "a_b"},
    {"x<y>z", false, "x_y_z"},
    {"a:b\"c|d?e*f", false, "a_b_c_d_e_f"},
    {"tab\there", false, "tab_here"},
    {"\x1F", false, "_"},
    {"CON", false, "CON_"},
    {"con.txt", false, "con_.txt"},
    {"Nul.tar.gz", false, "Nul_.tar.gz"},
    {"aux ", false, "aux _"},  // trailing blank and a device name
    {"PRN .txt", false, "PRN _.txt"},
    {"COM1", false, "COM1_"},
    {"lpt9.log", false, "lpt9_.log"},
    {"COM\xC2\xB9", false, "COM\xC2\xB9_"},  // superscript one
    {"COM0", true, "COM0"},
    {"COM10", true, "COM10"},
    {"LPT", true, "LPT"},
    {"CONSOLE", true, "CONSOLE"},
    {"xcon", true, "xcon"},
    {"name.", false, "name._"},
    {"name ", false, "name _"},
    {"..", false, ".._"},
    {".hidden", true, ".hidden"},
    {"\xC4\x8D\xC3\xADslo", true, "\xC4\x8D\xC3\xADslo"},  // UTF-8 letters
    {"bad\xFFutf8", false, "bad_utf8"},
    {"\xC0\xAF", false, "__"},  // overlong '/'
};

TEST(WindowsNameCheck, FindsAndRepairsEachKindOfInvalidName) {
    for (const NameCase& c : kNames) {
        EXPECT_EQ(WindowsNameFault(c.name) == nullptr, c.valid) << c.name;
        const std::string renamed = validWindowsName(c.name);
        EXPECT_EQ(renamed, c.renamed) << c.name;
        EXPECT_EQ(WindowsNameFault(renamed), nullptr) << renamed;
    }
}

TEST(WindowsNameCheck, CaseKeysFoldLatinGreekAndCyrillic) {
    const std::pair<const char*, const char*> kSame[] = {
        {"README", "readme"},
        {"\xC5\xBDlu\xC5\xA5ou\xC4\x8Dk\xC3\xBD", "\xC5\xBELU\xC5\xA4OU\xC4\x8CK\xC3\x9D"},
        {"\xCF\x83\xCF\x82", "\xCE\xA3\xCE\xA3"},  // sigma, final sigma
        {"\xD0\xB6\xD1\x91", "\xD0\x96\xD0\x81"},  // zhe, yo
    };
    for (const auto& c : kSame) EXPECT_EQ(windowsCaseKey(c.first), windowsCaseKey(c.second));
    EXPECT_NE(windowsCaseKey("a"), windowsCaseKey("b"));
    EXPECT_NE(windowsCaseKey("\xC4\xB1"), windowsCaseKey("\xC4\xB0"));  // dotless and dotted i
}

struct TreeCase {
    std::vector<std::string> paths;
    std::vector<std::string> found;    // the offending paths, in the order reported
    std::vector<std::string> renamed;  // the paths after renaming
};

TEST(WindowsNameCheck, ReportsEveryOffenderOnceAndRenamesTheTree) {
    const TreeCase kCases[] = {
        {{"a", "a/b.txt", "c"}, {}, {"a", "a/b.txt", "c"}},
        // A bad folder is one finding; its contents move with it.
        {{"CON", "CON/x", "CON/y:z"}, {"CON", "CON/y:z"}, {"CON_", "CON_/x", "CON_/y_z"}},
        // Folders implied by a path are checked too.
        {{"d./f"}, {"d."}, {"d._/f"}},
        // Case clashes: the first by bytes keeps its name, the others count on.
        {{"README", "Readme", "readme.txt", "readme"},
         {"Readme", "readme"},
         {"README", "Readme~2", "readme.txt", "readme~3"}},
        // A suffix never lands on a name that is there already.
        {{"A.txt", "a.txt", "a~2.txt"}, {"a.txt"}, {"A.txt", "a~3.txt", "a~2.txt"}},
        // Clashes only within one folder; a repaired name gives way to a valid one.
        {{"x/a", "y/A", "p?", "p_"}, {"p?"}, {"x/a", "y/A", "p_~2", "p_"}},
        {{"Dir/f", "dir/F"}, {"dir"}, {"Dir/f", "dir~2/F"}},
    };
    for (const TreeCase& c : kCases) {
        std::vector<std::string> refused = c.paths, renamed = c.paths;
        WindowsNameCheck check;
        check.run(refused, false);
        EXPECT_EQ(refused, c.paths);
        std::vector<std::string> found;
        for (const auto& f : check.findings()) found.push_back(f.path);
        std::sort(found.begin(), found.end());
        std::vector<std::string> expected = c.found;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(found, expected) << c.paths[0];
        check.run(renamed, true);
        EXPECT_EQ(renamed, c.renamed) << c.paths[0];
        EXPECT_EQ(check.findings().size(), c.found.size());
    }
}

TEST(WindowsNameCheck, SaysWhatIsWrong) {
    std::vector<std::string> paths = {"README", "readme", "a|b"};
    WindowsNameCheck check;
    check.run(paths, false);
    ASSERT_EQ(check.findings().size(), 2u);
    EXPECT_EQ(check.findings()[0].path, "a|b");
    EXPECT_NE(check.findings()[0].problem.find("<>:\"|?*"), std::string::npos);
    EXPECT_EQ(check.findings()[1].problem, "differs only in letter case from README");
}

}  // namespace
