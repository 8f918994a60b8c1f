/*
 * Checks globMatches against the system fnmatch with FNM_PATHNAME over a table of patterns, and
 * then checks how ExcludePatterns applies its patterns to paths. The table covers wildcards,
 * bracket sets, escapes and slashes, so both matchers must agree on whether a wildcard may cross
 * '/'. The second test pins the placement rules. A pattern without a slash matches a name at any
 * depth. One with a slash matches the whole path from the top. A trailing slash applies only to
 * folders.
 */
#include "tools/kivpack/create/exclude_patterns.h"

#include <fnmatch.h>
#include <gtest/gtest.h>

namespace {

struct GlobCase {
    const char* pattern;
    const char* text;
};
const GlobCase kGlobs[] = {
    {"*.o", "a.o"},   {"*.o", "dir/a.o"}, {"*", ""},           {"*", "a/b"},        {"a/*", "a/b"},
    {"a/*", "a/b/c"}, {"a/*/c", "a/b/c"}, {"?", "a"},          {"?", "/"},          {"a?c", "abc"},
    {"[ab]x", "bx"},  {"[!ab]x", "cx"},   {"[^ab]x", "ax"},    {"[a-c]", "b"},      {"[a-c]", "d"},
    {"[]]", "]"},     {"[a/]", "/"},      {"[", "["},          {"[abc", "[abc"},    {"\\*", "*"},
    {"\\*", "a"},     {"**/x", "a/x"},    {"a*b*c", "aXbYc"},  {"a*b*c", "aXbY/c"}, {".*", ".git"},
    {"*", ".git"},    {"build", "build"}, {"build", "builds"},
};

// The matcher runs on Windows too; where there is fnmatch it agrees with it.
TEST(globMatches, AgreesWithFnmatchOnPaths) {
    for (const GlobCase& c : kGlobs) {
        EXPECT_EQ(globMatches(c.pattern, c.text), fnmatch(c.pattern, c.text, FNM_PATHNAME) == 0)
            << c.pattern << " " << c.text;
    }
    // This case is not checked against fnmatch. It shows that '?' takes a whole UTF-8 letter, not
    // a single byte.
    EXPECT_TRUE(globMatches("?lo", "\xC4\x8Dlo"));  // one character, two bytes
}

TEST(ExcludePatterns, NamesAnywhereWholePathsFromTheTopFoldersOnlyWithASlash) {
    ExcludePatterns p;
    p.add("*.o");
    p.add("docs/*.txt");
    // The "./" prefix anchors the name at the top, so "x/top" is kept.
    p.add("./top");
    // The trailing slash limits this pattern to folders, at any depth. A plain file named cache is
    // therefore kept.
    p.add("cache/");
    struct Case {
        const char* path;
        bool isFolder;
        bool excluded;
    };
    const Case kCases[] = {
        {"a.o", false, true},
        {"src/deep/b.o", false, true},
        {"docs/a.txt", false, true},
        {"x/docs/a.txt", false, false},
        {"docs/sub/a.txt", false, false},
        {"top", false, true},
        {"x/top", false, false},
        {"cache", true, true},
        {"x/cache", true, true},
        {"cache", false, false},
        {"keep.c", false, false},
    };
    for (const Case& c : kCases) EXPECT_EQ(p.excludes(c.path, c.isFolder), c.excluded) << c.path;
}

}  // namespace
