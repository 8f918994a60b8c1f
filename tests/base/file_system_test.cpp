/*
 * Tests for the file-system helpers, which take Windows-style backslash paths in narrow or wide
 * form and act on the POSIX tree under the test folder. They cover creating folders, scanning a
 * folder with a mask, looking up a single entry, and reading, setting and clearing attributes
 * before deletion.
 */
#include "base/file_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/test_env.h"

namespace {

class FileSystem : public RunTest {};

TEST_F(FileSystem, MakePathCreatesTheParents) {
    // With the third argument true, only the parents are made, so a/b appears but c does not.
    EXPECT_EQ(MakePath("a\\b\\c", nullptr, true), 0);
    EXPECT_TRUE(pathExists("a/b"));
    EXPECT_FALSE(pathExists("a/b/c"));
    EXPECT_EQ(MakePath("a\\b\\c", nullptr, false), 0);
    EXPECT_TRUE(pathExists("a/b/c"));
    // MakePath returns 0 when it made the path and 1 when the path was already there; MakeDir
    // returns 2 when the parent is missing.
    EXPECT_EQ(MakePath("a\\b\\c", nullptr, false), 1);  // exists already
    EXPECT_EQ(MakeDir("x\\y", nullptr, 0), 2);          // parent missing
    EXPECT_EQ(MakePath(nullptr, u"w\\\u017e\\v", false), 0);
    // The wide path lands on disk with ž written in UTF-8.
    EXPECT_TRUE(pathExists("w/\xc5\xbe/v"));
}

TEST_F(FileSystem, ScannerSkipsDotEntriesAndKeepsTheFolderPart) {
    MakePath("d\\sub", nullptr, false);
    WriteFile("d/readme.txt", "r");
    WriteFile("d/\xc5\xbe.txt", "z");
    DirScanner scanner;
    scanner.SetMask("d\\*");
    FoundFile f;
    std::vector<std::string> names;
    bool wideForNonAscii = false;
    while (scanner.Next(&f)) {
        names.push_back(f.name);
        if (std::string(f.name) == "d\\readme.txt") {
            // ASCII names leave wideName empty; the non-ASCII name gets wideName filled and its
            // narrow form in the code page.
            EXPECT_EQ(f.wideName[0], 0);
            EXPECT_EQ(f.size, 1u);
            EXPECT_FALSE(f.isDirectory);
        }
        if (f.wideName[0] != 0) wideForNonAscii = true;
    }
    std::sort(names.begin(), names.end());
    // Entries come back with the mask's folder part in front; since their order is not fixed, the
    // names are sorted first.
    EXPECT_EQ(names, (std::vector<std::string>{"d\\readme.txt", "d\\sub", "d\\\x9e.txt"}));
    EXPECT_TRUE(wideForNonAscii);

    EXPECT_FALSE(FindOne("d\\*.txt", nullptr, &f));  // wildcards are not looked up
    ASSERT_TRUE(FindOne("d\\sub", nullptr, &f));
    EXPECT_TRUE(f.isDirectory);
    EXPECT_FALSE(FindOne("d\\missing", nullptr, &f));
}

TEST_F(FileSystem, AttributesAndDeletion) {
    WriteFile("f", "x");
    EXPECT_TRUE(SetAttributes("f", nullptr, os::kAttrReadOnly));
    EXPECT_EQ(GetAttributes("f", nullptr) & os::kAttrReadOnly, os::kAttrReadOnly);
    EXPECT_TRUE(ClearAttributes("f", nullptr));
    EXPECT_EQ(GetAttributes("f", nullptr) & os::kAttrReadOnly, 0u);
    EXPECT_TRUE(DeleteOneFile("f", nullptr));
    EXPECT_FALSE(FileExists("f", nullptr));
    // A missing file reports kInvalidAttributes, which IsDirectoryAttr does not take for a folder.
    EXPECT_EQ(GetAttributes("f", nullptr), os::kInvalidAttributes);
    EXPECT_FALSE(IsDirectoryAttr(os::kInvalidAttributes));
    MakeDir("dir", nullptr, 0);
    EXPECT_TRUE(IsDirectoryAttr(GetAttributes("dir", nullptr)));
    // DeleteOneFile refuses a folder.
    EXPECT_FALSE(DeleteOneFile("dir", nullptr));
}

}  // namespace
