/*
 * Tests the actions a self-extracting run takes around its installation: starting a pre-setup or
 * setup program with the command tail, pausing after a run, deleting entries by wildcard, storing
 * and loading a saved destination path, removing the temporary folder the run made, and writing
 * shortcuts as desktop entries. Each fixture test works inside the folder that RunTest provides.
 * Sleeps go to recordSleep, so waits are recorded in order instead of taken. The "sfxname"
 * variable is set so the probe script can show that a started program sees it.
 */
#include "app/setup_actions.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/run_state.h"
#include "base/keep_responsive.h"
#include "base/os_posix.h"
#include "base/strings.h"
#include "support/test_env.h"

namespace {

// Every sleep requested through the hook, in milliseconds and in call order, so a test can compare
// the exact sequence of pauses.
std::vector<uint32_t> gSleeps;
void recordSleep(uint32_t milliseconds) { gSleeps.push_back(milliseconds); }

class SetupActionsTest : public RunTest {
protected:
    void SetUp() override {
        RunTest::SetUp();
        gSleeps.clear();
        // The hook must be in place before any action runs; TearDown resets it to nullptr so it
        // does not outlive this fixture.
        os::posix::SetSleepHook(recordSleep);
        setenv("sfxname", "/path/of/setup", 1);
    }
    void TearDown() override {
        os::posix::SetSleepHook(nullptr);
        unsetenv("sfxname");
        // SavedPathIsStoredAndLoaded points the settings store at its own file; clearing the
        // variable here keeps any later test from writing into that store.
        unsetenv("KIVSFX_SETTINGS");
        RunTest::TearDown();
    }
    // A program that appends its arguments, folder and "sfxname" to probe.log.
    void makeProbe(const std::string& name) {
        // The script appends rather than overwrites, so a test that starts it several times must
        // unlink probe.log between cases.
        WriteFile(name,
                  "#!/bin/sh\n"
                  "{ printf 'args:'; for a in \"$@\"; do printf '[%s]' \"$a\"; done;\n"
                  "  printf ' cwd:%s sfx:%s\\n' \"$(pwd)\" \"$sfxname\"; } >>\"" +
                      folder + "/probe.log\"\n");
        // Without the execute bits the script could not be started as a program.
        chmod(name.c_str(), 0755);
    }
    // runProgram cuts the buffer in place, so the returned text shows where the file name ended.
    // Passing true for before selects pre-setup handling: the tail is appended and the program is
    // waited for.
    std::string runCase(const char* command, bool before) {
        char buffer[kLineSize];
        snprintf(buffer, sizeof buffer, "%s", command);
        runProgram(run, ui, buffer, before);
        return buffer;
    }

    // actions shares run and ui with the fixture, so flags a test sets on run later are seen by
    // deleteEntries and writeShortcut.
    SetupActions actions{run, ui};
};

// The tail reaches the program as separate arguments after any arguments of its own. Leading
// blanks are dropped, so "  /S" gives [/S], and an empty tail adds nothing.
TEST_F(SetupActionsTest, PresetupGetsTheCommandTailAndIsWaitedFor) {
    makeProbe("probe.sh");
    makeProbe("my probe.sh");
    struct Case {
        const char* command;
        const char* tail;
        const char* logged;
    };
    const Case kCases[] = {
        {"probe.sh", " /s", "args:[/s]"},
        {"probe.sh a", "/s x", "args:[a][/s][x]"},
        {"\"my probe.sh\" -q", "", "args:[-q]"},
        {"\"my probe.sh\"", "  /S", "args:[/S]"},
    };
    for (const Case& c : kCases) {
        unlink("probe.log");
        snprintf(run.commandTail, sizeof run.commandTail, "%s", c.tail);
        runCase(c.command, true);
        // Waited for: the log is complete when the call returns.
        EXPECT_EQ(ReadFile("probe.log"),
                  std::string(c.logged) + " cwd:" + folder + " sfx:/path/of/setup\n")
            << c.command;
    }
    // Each of the four runs hides the window once and shows it again once.
    EXPECT_EQ(ui.hidden, 4);
    EXPECT_EQ(ui.shown, 4);
    // Each pre-setup run adds exactly one 200 ms pause.
    EXPECT_EQ(gSleeps, (std::vector<uint32_t>{200, 200, 200, 200}));
}

// With no blank after the name, as in "setup.exe/s", the whole text stays the file name.
TEST_F(SetupActionsTest, CommandTextIsCutIntoFileAndParameters) {
    // The quotation mark after the name becomes a blank, the first blank the end of the file.
    EXPECT_EQ(runCase("\"C:\\My Setup\\setup.exe\" /s", false), "\"C:\\My Setup\\setup.exe");
    EXPECT_EQ(runCase("setup.exe /s", false), "setup.exe");
    EXPECT_EQ(runCase("setup.exe/s", false), "setup.exe/s");
}

// Four runs record only two sleeps: 1000 ms before tempMode is set and 7000 ms after it.
TEST_F(SetupActionsTest, PausesAfterDocumentsOnly) {
    makeProbe("probe.sh");
    makeProbe("probe.exe");
    runCase("probe.sh", false);
    runCase("probe.exe", false);
    run.tempMode = true;
    runCase("probe.sh", false);
    runCase("probe.exe", false);
    EXPECT_EQ(gSleeps, (std::vector<uint32_t>{1000, 7000}));
    EXPECT_EQ(ui.hidden, 2);  // TempMode waits for the Setup program
}

// A file that does not exist starts nothing. There is no log, no pause, and the window is never
// hidden, whether a tail follows the name or not.
TEST_F(SetupActionsTest, MissingPresetupStartsNothing) {
    runCase("absent /x", true);
    runCase("absent", true);
    EXPECT_FALSE(pathExists("probe.log"));
    EXPECT_TRUE(gSleeps.empty());
    EXPECT_EQ(ui.hidden, 0);
}

TEST_F(SetupActionsTest, DeleteRemovesMatchesAndKeepsTheRest) {
    WriteFile("a.old", "1");
    WriteFile("b.old", "2");
    WriteFile("keep.txt", "3");
    WriteFile("locked.old", "4");
    // A read-only mode must not stop the deletion.
    chmod("locked.old", 0444);
    mkdir("dir.old", 0777);
    mkdir("dir.old/inner", 0777);
    WriteFile("dir.old/inner/f", "5");
    // "kept" does not match "*.old", so it must survive the first deletion.
    mkdir("kept", 0777);
    actions.deleteEntries("*.old");
    EXPECT_FALSE(pathExists("a.old"));
    EXPECT_FALSE(pathExists("b.old"));
    EXPECT_FALSE(pathExists("locked.old"));
    EXPECT_FALSE(pathExists("dir.old"));
    EXPECT_TRUE(pathExists("keep.txt"));
    EXPECT_TRUE(pathExists("kept"));
    actions.deleteEntries("keep.txt");
    EXPECT_FALSE(pathExists("keep.txt"));
    // A pattern that matches nothing removes nothing and does not stop the test.
    actions.deleteEntries("nothing*");
    EXPECT_TRUE(pathExists("kept"));
}

// A large tree is emptied entry by entry, with the window kept alive in between, and a
// link inside it is removed without touching what it points to.
TEST_F(SetupActionsTest, DeleteKeepsTheWindowAliveAndStaysOutOfLinks) {
    mkdir("outside", 0777);
    WriteFile("outside/precious.txt", "mine");
    mkdir("big.old", 0777);
    for (int d = 0; d < 5; d++) {
        const std::string dir = "big.old/d" + std::to_string(d);
        mkdir(dir.c_str(), 0777);
        for (int f = 0; f < 20; f++) WriteFile(dir + "/f" + std::to_string(f), "x");
    }
    // The link points at a folder outside the tree; deletion must remove the link itself and never
    // descend into outside/.
    ASSERT_EQ(symlink((folder + "/outside").c_str(), "big.old/link"), 0);
    // The first call starts the clock. Sleeping 120 ms passes the 100 ms mark, so pumps made
    // during the deletion are counted.
    KeepResponsive();  // the window is served from 100 ms after the first call on
    usleep(120000);
    const int before = ui.pumps;
    actions.deleteEntries("*.old");
    EXPECT_FALSE(pathExists("big.old"));
    EXPECT_EQ(ReadFile("outside/precious.txt"), "mine");
    // The tree holds 5 × 20 = 100 files, so at least 100 pumps means at least one per deleted
    // file.
    EXPECT_GE(ui.pumps - before, 100);
}

// Drive letters with or without a backslash, "/", and a share with or without a trailing separator
// are roots; anything one level deeper is not.
TEST(IsDriveOrShareRoot, RootsOfDrivesAndShares) {
    struct Case {
        const char* folder;
        bool root;
    };
    const Case kCases[] = {
        {"C:\\", true},
        {"C:", true},
        {"/", true},
        {"C:\\x", false},
        {"C:\\Apps", false},
        {"\\\\srv\\share", true},
        {"\\\\srv\\share\\", true},
        {"\\\\srv\\share\\x", false},
        {"/home/user", false},
    };
    for (const Case& c : kCases) EXPECT_EQ(isDriveOrShareRoot(c.folder), c.root) << c.folder;
}

// A colon, a backslash and a slash each become '%', and an existing '%' stays. So "C:\Program
// Files\Product" and "C%\Program Files/Product" map to the same value name.
TEST(SavedPathValueName, SeparatorsBecomePercent) {
    struct Case {
        const char* path;
        const char* name;
    };
    const Case kCases[] = {
        {"C:\\Program Files\\Product", "C%%Program Files%Product"},
        {"C%\\Program Files/Product", "C%%Program Files%Product"},
        {"", ""},
    };
    char out[1024];
    for (const Case& c : kCases) {
        savedPathValueName(c.path, out);
        EXPECT_STREQ(out, c.name);
    }
}

// Storing needs savePath on and a non-empty defaultDestination. The key is the value name of the
// default destination, so the later store replaces the earlier one and leaves a single line
// holding "D:\Again". Loading keys on the path passed in: it is replaced only while savePath is on
// and its value name matches a stored one. That is why "C%\Product" loads "D:\Again" even after
// defaultDestination was cleared.
TEST_F(SetupActionsTest, SavedPathIsStoredAndLoaded) {
    const std::string store = folder + "/settings";
    setenv("KIVSFX_SETTINGS", store.c_str(), 1);
    char path[1024] = "C:\\Product";
    strcpy(run.defaultDestination, "C:\\Product");
    storeSavedPath(run, "D:\\Other");  // SavePath is off
    EXPECT_FALSE(pathExists(store));

    run.savePath = true;
    storeSavedPath(run, "D:\\Other");
    storeSavedPath(run, "D:\\Again");
    run.defaultDestination[0] = 0;
    storeSavedPath(run, "E:\\Ignored");  // no default destination
    EXPECT_EQ(ReadFile(store), "HKCU\\Software\\Tessel SFX\tC%%Product\tD:\\Again\n");

    loadSavedPath(run, path);
    EXPECT_STREQ(path, "D:\\Again");
    strcpy(path, "C:\\Elsewhere");
    loadSavedPath(run, path);
    EXPECT_STREQ(path, "C:\\Elsewhere");
    strcpy(path, "C%\\Product");  // the same value name
    run.savePath = false;
    loadSavedPath(run, path);
    EXPECT_STREQ(path, "C%\\Product");
    run.savePath = true;
    loadSavedPath(run, path);
    EXPECT_STREQ(path, "D:\\Again");
}

// The current folder lies inside the folder being removed, so removeTempFolder must leave it; the
// run ends up in the parent, the test's folder.
TEST_F(SetupActionsTest, RemovesTheTemporaryFolderThisRunCreated) {
    mkdir("KivSFX3", 0777);
    mkdir("KivSFX3/sub", 0777);
    WriteFile("KivSFX3/sub/f", "x");
    ASSERT_EQ(chdir("KivSFX3"), 0);
    snprintf(run.createdTempFolder, sizeof run.createdTempFolder, "%s/KivSFX3", folder.c_str());
    removeTempFolder(run);
    EXPECT_FALSE(pathExists(folder + "/KivSFX3"));
    char cwd[1024];
    EXPECT_EQ(std::string(getcwd(cwd, sizeof cwd)), folder);
}

// Three cases delete nothing: createdTempFolder is empty, the recorded folder lacks the run's name
// prefix, or tempDeclined is set.
TEST_F(SetupActionsTest, LeavesAUsersFolderAlone) {
    // A run that never made its folder: the current folder only looks like one.
    mkdir("KivSFX0", 0777);
    WriteFile("KivSFX0/precious", "x");
    ASSERT_EQ(chdir("KivSFX0"), 0);
    removeTempFolder(run);
    EXPECT_TRUE(pathExists(folder + "/KivSFX0/precious"));

    // A remembered folder without the name, and a declined TempMode, delete nothing either.
    mkdir((folder + "/Other").c_str(), 0777);
    snprintf(run.createdTempFolder, sizeof run.createdTempFolder, "%s/Other", folder.c_str());
    removeTempFolder(run);
    EXPECT_TRUE(pathExists(folder + "/Other"));
    snprintf(run.createdTempFolder, sizeof run.createdTempFolder, "%s/KivSFX0", folder.c_str());
    run.tempDeclined = true;
    removeTempFolder(run);
    EXPECT_TRUE(pathExists(folder + "/KivSFX0/precious"));
}

// The working folder is the target's parent. A drive root keeps its backslash, a share root has
// none, and a bare file name gives an empty folder.
TEST(LinkWorkingFolder, TargetsFolder) {
    struct Case {
        const char* target;
        const char* folder;
    };
    const Case kCases[] = {
        {"C:\\x.exe", "C:\\"},
        {"C:\\Dir\\x.exe", "C:\\Dir"},
        {"\\\\srv\\share\\x.exe", "\\\\srv\\share"},
        {"/home/u/x", "/home/u"},
        {"x.exe", ""},
    };
    char out[1024];
    for (const Case& c : kCases) {
        linkWorkingFolder(c.target, out);
        EXPECT_STREQ(out, c.folder) << c.target;
    }
}

// ".lnk" is replaced by ".desktop", and Name is the link's base name. Exec quotes the target and
// appends the arguments as given, with '$' escaped by a backslash. Comment and Icon appear only
// when given, and Path is the target's folder. A link into a missing folder fails.
TEST_F(SetupActionsTest, ShortcutBecomesADesktopEntry) {
    mkdir("Desktop", 0777);
    const std::string target = folder + "/my app";
    ASSERT_TRUE(createShortcut(target.c_str(), (folder + "/Desktop/My App.lnk").c_str(), "App",
                               " -x", "app.ico"));
    EXPECT_EQ(ReadFile("Desktop/My App.desktop"),
              "[Desktop Entry]\nType=Application\nName=My App\nExec=\"" + target +
                  "\" -x\nComment=App\nIcon=app.ico\nPath=" + folder + "\n");
    ASSERT_TRUE(
        createShortcut("/opt/$x", (folder + "/Desktop/bare").c_str(), nullptr, nullptr, nullptr));
    EXPECT_EQ(ReadFile("Desktop/bare.desktop"),
              "[Desktop Entry]\nType=Application\nName=bare\nExec=\"/opt/\\$x\"\nPath=/opt\n");
    EXPECT_FALSE(
        createShortcut("/x", (folder + "/missing/a.lnk").c_str(), nullptr, nullptr, nullptr));
}

// Unlike createShortcut, writeShortcut creates the missing applications/Group folders before the
// entry is written.
TEST_F(SetupActionsTest, ShortcutCommandMakesItsFolders) {
    WriteFile("tool", "x");
    setenv("XDG_DATA_HOME", folder.c_str(), 1);
    actions.writeShortcut((folder + "/tool").c_str(),
                          (folder + "/applications/Group/Tool.lnk").c_str(),
                          (folder + "/applications/Group/").c_str(), nullptr, nullptr, nullptr);
    unsetenv("XDG_DATA_HOME");
    EXPECT_TRUE(pathExists("applications/Group/Tool.desktop"));
}

}  // namespace
