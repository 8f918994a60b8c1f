/*
 * Tests for the POSIX layer that provides Windows-like services. These include %NAME% expansion,
 * wide-to-narrow conversion with best-fit letters, and a settings store kept as a text file named
 * by KIVSFX_SETTINGS. They also cover tree deletion, special folders derived from HOME and XDG
 * variables, and starting and waiting for a program. Each test sets and then unsets the
 * environment variables it uses.
 */
#include "base/os_posix.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "base/os.h"
#include "support/test_env.h"

namespace {

class OsPosixTest : public RunTest {};

TEST_F(OsPosixTest, ExpandEnvironmentLikeWindows) {
    setenv("KIV_A", "alpha", 1);
    setenv("KIV_EMPTY", "", 1);
    struct Case {
        const char* text;
        const char* expanded;
    };
    // In "%KIV_NONE%KIV_A%", the first % opens KIV_NONE, which is unknown, so "%KIV_NONE" is
    // copied and its closing % starts a new name, %KIV_A%.
    const Case kCases[] = {
        {"%KIV_A%", "alpha"},
        {"x%KIV_A%y%KIV_A%", "xalphayalpha"},
        {"%kiv_a%", "alpha"},  // names ignore case
        {"%KIV_NONE%", "%KIV_NONE%"},
        {"%KIV_NONE%KIV_A%", "%KIV_NONEalpha"},  // the second '%' may open a name
        {"50%", "50%"},
        {"%%", "%%"},
        {"[%KIV_EMPTY%]", "[]"},
        {"", ""},
    };
    char out[4096];
    for (const Case& c : kCases) {
        ASSERT_TRUE(os::ExpandEnvironment(c.text, out, sizeof out)) << c.text;
        EXPECT_STREQ(out, c.expanded) << c.text;
    }
    char small[8];
    // An 8-byte buffer holds "alpha" plus its terminator, but neither the 10 letters of two
    // expansions nor 8 digits plus a terminator.
    EXPECT_TRUE(os::ExpandEnvironment("%KIV_A%", small, sizeof small));
    EXPECT_FALSE(os::ExpandEnvironment("%KIV_A%%KIV_A%", small, sizeof small));
    EXPECT_FALSE(os::ExpandEnvironment("12345678", small, sizeof small));
    unsetenv("KIV_A");
    unsetenv("KIV_EMPTY");
}

// Letters the code page lacks lose their accents where the system's best fit does so; what
// it does not fit becomes the default character.
TEST_F(OsPosixTest, WideToMultiByteFitsMissingLettersLikeTheSystem) {
    struct Case {
        uint32_t codePage;
        const char16_t* wide;
        const char* narrow;
    };
    const Case kCases[] = {
        {1252, u"Instala\u010dn\u00ed", "Instalacn\xed"},  // č is missing, í is there
        {1252, u"\u0159\u016f\u011b\u0148\u0165\u010f\u010c\u0158", "ruentdCR"},
        {1250, u"\u010d\u0159", "\xe8\xf8"},  // no fitting where the letter exists
        {1251, u"Zru\u0161it", "Zrusit"},
        {1252, u"\u65e5", "?"},         // no fitting form
        {1251, u"\u00df", "?"},         // only spelt out in two letters ("ss")
        {1251, u"\u00a1\u00b2", "??"},  // no fitting of signs
        {1252, u"\u0180", "?"},         // nor of Latin Extended-B
        {932, u"\u00e1\u010d", "a?"},   // of Latin-1 letters only
        {1255, u"\u00e1\u010d", "??"},  // none at all
        {1256, u"Zru\u0161it", "Zru?it"},
        {1258, u"\u00e3\u00fd", "??"},  // no letter spelt as base and accent
    };
    for (const Case& c : kCases) {
        char out[32];
        const int n = os::WideToMultiByte(c.codePage, c.wide, -1, out, sizeof out);
        EXPECT_EQ(std::string(out, static_cast<size_t>(n > 0 ? n : 0)), c.narrow)
            << c.codePage << " " << c.narrow;
    }
}

TEST_F(OsPosixTest, SettingsStoreKeepsOneValuePerName) {
    // Settings go to the file named by KIVSFX_SETTINGS, which here sits under the test folder.
    const std::string store = folder + "/conf/settings";
    setenv("KIVSFX_SETTINGS", store.c_str(), 1);
    char out[16];
    EXPECT_FALSE(os::ReadSetting(os::SettingsRoot::CurrentUser, "K", "n", out, sizeof out));
    ASSERT_TRUE(os::WriteSetting(os::SettingsRoot::CurrentUser, "K", "n", "one"));
    ASSERT_TRUE(os::WriteSetting(os::SettingsRoot::LocalMachine, "K", "n", "machine"));
    ASSERT_TRUE(os::WriteSetting(os::SettingsRoot::CurrentUser, "K", "m", "other"));
    ASSERT_TRUE(os::WriteSetting(os::SettingsRoot::CurrentUser, "K", "n", "two"));
    // Rewriting n under HKCU\K drops the old line and appends the new one, so it ends up last;
    // each line holds root\key, name and value separated by tabs.
    EXPECT_EQ(ReadFile(store), "HKLM\\K\tn\tmachine\nHKCU\\K\tm\tother\nHKCU\\K\tn\ttwo\n");
    // Key and name match without regard to case.
    ASSERT_TRUE(os::ReadSetting(os::SettingsRoot::CurrentUser, "k", "N", out, sizeof out));
    EXPECT_STREQ(out, "two");
    ASSERT_TRUE(os::ReadSetting(os::SettingsRoot::LocalMachine, "K", "n", out, 4));
    EXPECT_STREQ(out, "mac");  // cut to the buffer
    unsetenv("KIVSFX_SETTINGS");
}

TEST_F(OsPosixTest, DeleteTreeDoesNotFollowLinks) {
    mkdir("outside", 0777);
    WriteFile("outside/f", "x");
    mkdir("tree", 0777);
    mkdir("tree/sub", 0555);  // not writable: still emptied first, then removed
    // The link points at a folder outside the tree; deletion removes the link and leaves outside/f
    // in place.
    ASSERT_EQ(symlink((folder + "/outside").c_str(), "tree/link"), 0);
    chmod("tree/sub", 0777);
    WriteFile("tree/sub/g", "y");
    EXPECT_TRUE(os::DeleteTree("tree"));
    EXPECT_FALSE(pathExists("tree"));
    EXPECT_TRUE(pathExists("outside/f"));
    // A missing tree gives false.
    EXPECT_FALSE(os::DeleteTree("tree"));
}

TEST_F(OsPosixTest, SpecialFoldersFollowTheDesktopConventions) {
    const char* saved = getenv("HOME");
    const std::string home = saved ? saved : "";
    // With the XDG variables unset, folders fall back to paths under HOME.
    setenv("HOME", "/home/u", 1);
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_DESKTOP_DIR");
    char out[1024];
    struct Case {
        int folder;
        const char* path;
    };
    const Case kCases[] = {
        {os::kFolderDesktop, "/home/u/Desktop"},
        {os::kFolderPrograms, "/home/u/.local/share/applications"},
        {os::kFolderStartMenu, "/home/u/.local/share/applications"},
        {os::kFolderStartup, "/home/u/.config/autostart"},
    };
    for (const Case& c : kCases) {
        ASSERT_TRUE(os::SpecialFolderPath(c.folder, out, sizeof out));
        EXPECT_STREQ(out, c.path);
    }
    // Id 5 is refused.
    EXPECT_FALSE(os::SpecialFolderPath(5, out, sizeof out));
    // XDG_DESKTOP_DIR overrides the HOME-based desktop path.
    setenv("XDG_DESKTOP_DIR", "/d", 1);
    ASSERT_TRUE(os::SpecialFolderPath(os::kFolderDesktop, out, sizeof out));
    EXPECT_STREQ(out, "/d");
    unsetenv("XDG_DESKTOP_DIR");
    unsetenv("HOME");
    // Without HOME, the desktop path cannot be formed.
    EXPECT_FALSE(os::SpecialFolderPath(os::kFolderDesktop, out, sizeof out));
    // HOME is put back only if it was set before.
    if (!home.empty()) setenv("HOME", home.c_str(), 1);
}

TEST_F(OsPosixTest, ProgramsStartWithSplitParametersAndAreWaitedFor) {
    WriteFile("args.sh", "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done >out.txt\n");
    chmod("args.sh", 0755);
    os::ProcessHandle process;
    ASSERT_TRUE(
        os::ShellStart((folder + "/args.sh").c_str(), " a \"b c\"  d", nullptr, "x", &process));
    // Waiting ensures out.txt is fully written before it is read.
    os::WaitForProcess(process);
    os::CloseProcess(process);
    EXPECT_EQ(ReadFile("out.txt"), "[a][b c][d]");
    EXPECT_FALSE(os::ShellStart("no-such-program", nullptr, nullptr, "no-such-either", &process));
    // A failed start leaves process set to kNoProcess.
    EXPECT_EQ(process, os::kNoProcess);
}

}  // namespace
