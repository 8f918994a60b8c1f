#include "app/temp_folder.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>

#include "app/run_hooks.h"
#include "app/run_state.h"
#include "app/setup_actions.h"
#include "base/exit_code.h"
#include "base/os.h"
#include "base/ui_text.h"
#include "support/test_env.h"

namespace {

// The system's temporary folder is tmp/ of the test's folder; target/ is what a planted
// link leads to, with a file of its own.
class TempFolderTest : public RunTest {
protected:
    void SetUp() override {
        RunTest::SetUp();
        mkdir("tmp", 0777);
        setenv("TMPDIR", (folder + "/tmp").c_str(), 1);
        mkdir("target", 0777);
        WriteFile("target/own.txt", "mine");
        target = folder + "/target";
    }
    void TearDown() override {
        os::SetNameGuard(nullptr);
        os::ReleaseHeldFolder("", &run.tempFolderHold, false);
        unsetenv("TMPDIR");
        RunTest::TearDown();
    }
    static std::set<std::string> listEntries(const std::string& path) {
        std::set<std::string> names;
        if (DIR* dir = opendir(path.c_str())) {
            while (dirent* e = readdir(dir)) {
                if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") {
                    names.insert(e->d_name);
                }
            }
            closedir(dir);
        }
        return names;
    }
    bool targetUntouched() {
        return listEntries(target) == std::set<std::string>{"own.txt"} &&
               ReadFile(target + "/own.txt") == "mine";
    }
    // The run's folder from number 0 on, held by the run.
    bool createFrom0(char* made) {
        run.tempFolderNumber = 0;
        return createTempFolder(&run.tempFolderNumber, made, &run.tempFolderHold);
    }
    // Makes the run's folder as the installation does and enters it.
    std::string makeAndEnter() {
        char made[1024];
        EXPECT_TRUE(createFrom0(made));
        snprintf(run.createdTempFolder, sizeof run.createdTempFolder, "%s", made);
        EXPECT_EQ(chdir(made), 0);
        return made;
    }
    // What an attacker does to a folder: moves it aside and puts a link in its place.
    void replaceEntry(const std::string& path) {
        ASSERT_EQ(rename(path.c_str(), (folder + "/aside").c_str()), 0);
        ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
    }

    std::string target;
};

TEST_F(TempFolderTest, NamesTakenInAnyFormArePassedOver) {
    char name[1024];
    tempFolderName("C:\\Temp\\", 3, name);
    EXPECT_STREQ(name, "C:\\Temp\\KivSFX3");
    tempFolderName("C:\\Temp", 12, name);
    EXPECT_STREQ(name, "C:\\Temp\\KivSFX12");

    // A folder, a file, a link to a folder and a link to nothing: none is taken.
    mkdir("tmp/KivSFX0", 0777);
    WriteFile("tmp/KivSFX1", "x");
    ASSERT_EQ(symlink(target.c_str(), "tmp/KivSFX2"), 0);
    ASSERT_EQ(symlink((folder + "/nowhere").c_str(), "tmp/KivSFX3"), 0);
    EXPECT_EQ(chooseTempFolderName(name), 4);
    EXPECT_EQ(std::string(name), folder + "/tmp/KivSFX4");

    // The chosen name appears before the installation starts: the next one is made.
    ASSERT_EQ(symlink(target.c_str(), "tmp/KivSFX4"), 0);
    char made[1024];
    ASSERT_TRUE(createFrom0(made));
    EXPECT_EQ(std::string(made), folder + "/tmp/KivSFX5");
    EXPECT_EQ(run.tempFolderNumber, 5);
    EXPECT_TRUE(run.tempFolderHold.held);
    EXPECT_TRUE(os::IsHeldFolder(made, run.tempFolderHold));
    EXPECT_FALSE(os::IsHeldFolder((folder + "/tmp/KivSFX4").c_str(), run.tempFolderHold));
    EXPECT_FALSE(os::IsHeldFolder((folder + "/tmp/KivSFX0").c_str(), run.tempFolderHold));
    EXPECT_TRUE(targetUntouched());
    EXPECT_EQ(listEntries("tmp/KivSFX0"), std::set<std::string>{});

    // A temporary folder that cannot be written: no folder, no endless search.
    setenv("TMPDIR", (folder + "/missing").c_str(), 1);
    EXPECT_FALSE(createFrom0(made));
}

TEST_F(TempFolderTest, AnElevatedRunMakesAFolderOthersCannotEnter) {
    const std::string made = makeAndEnter();
    struct stat st;
    ASSERT_EQ(stat(made.c_str(), &st), 0);
    // Only the owner (the system and the administrators are root here).
    EXPECT_EQ((st.st_mode & 077) == 0, os::IsElevated()) << std::oct << st.st_mode;
}

TEST_F(TempFolderTest, NothingChangesByNameOnceTheFolderIsReplaced) {
    const std::string made = makeAndEnter();
    guardTempFolder();
    const os::FileHandle before = os::CreateFile("before.txt", nullptr);
    ASSERT_NE(before, os::kBadHandle);
    os::CloseFile(before);
    EXPECT_TRUE(ui.log.empty());

    replaceEntry(made);
    const std::string into = made + "/own.txt";
    EXPECT_EQ(os::CreateFile(into.c_str(), nullptr), os::kBadHandle);
    EXPECT_EQ(os::CreateDirectory((made + "/sub").c_str(), nullptr), 1);
    EXPECT_FALSE(os::SetAttributes(into.c_str(), nullptr, os::kAttrReadOnly));
    EXPECT_FALSE(os::DeleteFile(into.c_str(), nullptr));
    EXPECT_FALSE(os::MoveFile(into.c_str(), (made + "/moved").c_str()));
    os::ProcessHandle process;
    EXPECT_FALSE(os::ShellStart("/bin/true", nullptr, nullptr, "/bin/true", &process));
    EXPECT_TRUE(targetUntouched());
    EXPECT_EQ(listEntries(folder + "/aside"), std::set<std::string>{"before.txt"});
    // Said once, with the folder's name; the run ends with 9.
    ASSERT_EQ(ui.errorLines(), 1);
    char expected[1024];
    snprintf(expected, sizeof expected, uiText(MsgTempFolderReplaced), made.c_str());
    EXPECT_EQ(ui.log[0].text, expected);
    EXPECT_EQ(gErrors.exitCode, ExitCode::CreateError);
}

TEST_F(TempFolderTest, DuringTheInstallationAReplacedFolderEndsTheRun) {
    const std::string made = makeAndEnter();
    guardTempFolder();
    run.extracting = true;
    ui.echoErrors = true;
    replaceEntry(made);
    // Both ways a file is created: over what is there, and only where nothing is.
    EXPECT_EXIT(os::CreateFile("payload.txt", nullptr), ::testing::ExitedWithCode(9),
                "KivSFX0 byla nahrazena");
    EXPECT_EXIT(os::CreateNewFile("payload.txt", nullptr), ::testing::ExitedWithCode(9),
                "KivSFX0 byla nahrazena");
    EXPECT_TRUE(targetUntouched());
    EXPECT_EQ(listEntries(folder + "/aside"), std::set<std::string>{});
}

TEST_F(TempFolderTest, RemovalNeverFollowsALinkInside) {
    const std::string made = makeAndEnter();
    WriteFile("file.txt", "x");
    WriteFile("locked.txt", "x");
    chmod("locked.txt", 0444);
    mkdir("sub", 0777);
    mkdir("sub/deeper", 0777);
    WriteFile("sub/deeper/f", "x");
    ASSERT_EQ(symlink(target.c_str(), "linked"), 0);
    ASSERT_EQ(symlink(target.c_str(), "sub/deeper/linked"), 0);
    ASSERT_EQ(symlink((target + "/own.txt").c_str(), "linked.txt"), 0);
    removeTempFolder(run);
    EXPECT_FALSE(pathExists(made));
    EXPECT_TRUE(targetUntouched());
    EXPECT_EQ(run.createdTempFolder[0], 0);
    char cwd[1024];
    EXPECT_EQ(std::string(getcwd(cwd, sizeof cwd)), folder + "/tmp");
}

TEST_F(TempFolderTest, RemovalLeavesANameThatLeadsElsewhere) {
    const std::string made = makeAndEnter();
    WriteFile("payload.txt", "x");
    replaceEntry(made);
    removeTempFolder(run);
    struct stat st;
    ASSERT_EQ(lstat(made.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_TRUE(targetUntouched());
    EXPECT_EQ(listEntries(folder + "/aside"), std::set<std::string>{"payload.txt"});
    EXPECT_FALSE(run.tempFolderHold.held);
}

}  // namespace
