#include "extract/replace_policy.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "app/install_script.h"
#include "app/run_state.h"
#include "app/setup_actions.h"
#include "base/exit_code.h"
#include "extract/extractor.h"
#include "support/archive_builder.h"
#include "support/test_env.h"

namespace {

// The decision alone: the remembered policy first, the user only when it does not decide.
TEST(decideReplace, PolicyBeforeThePrompt) {
    struct Case {
        bool overwriteAll, skipAll;
        const char* answers;  // as RecordingUi takes them
        const char* renameTo;
        char decision;
        int asked;
        bool overwriteAfter, skipAfter;
    };
    const Case kCases[] = {
        {true, false, "N", "", 'Y', 0, true, false},  // Overwrite: no question
        {false, true, "Y", "", 'N', 0, false, true},  // Overwrite=2: no question
        {false, false, "Y", "", 'Y', 1, false, false},
        {false, false, "N", "", 'N', 1, false, false},
        {false, false, "A", "", 'Y', 1, true, false},  // yes to all is remembered
        {false, false, "S", "", 'N', 1, false, true},  // no to all too
        {false, false, "C", "", 'C', 1, false, false},
        {false, false, "R", "new.txt", 'R', 1, false, false},
        // A rename the user cancels asks the same question again.
        {false, false, "RRY", "", 'Y', 3, false, false},
    };
    for (const Case& c : kCases) {
        RecordingUi ui;
        ui.replaceAnswers = c.answers;
        ui.renameTo = c.renameTo;
        ReplacePolicy policy = {c.overwriteAll, c.skipAll};
        char name[1024] = "old.txt";
        EXPECT_EQ(decideReplace(policy, ui, name, 3, 0), c.decision) << c.answers;
        EXPECT_EQ(static_cast<int>(ui.replaceAsked.size()), c.asked) << c.answers;
        EXPECT_EQ(policy.overwriteAll, c.overwriteAfter) << c.answers;
        EXPECT_EQ(policy.skipAll, c.skipAfter) << c.answers;
        if (c.decision == 'R') {
            EXPECT_STREQ(name, c.renameTo);
        }
    }
}

// The whole way: the script's Overwrite command, whether the files exist, the answers.
class ReplaceInstallTest : public RunTest {};

TEST_F(ReplaceInstallTest, OverwriteCommandExistingFilesAndAnswers) {
    struct Case {
        const char* script;
        bool existing;
        const char* answers;
        const char* a;  // a.txt and b.txt afterwards
        const char* b;
        int asked;
    };
    const Case kCases[] = {
        {"", false, "", "new a", "new b", 0},
        {"Overwrite", false, "", "new a", "new b", 0},
        {"", true, "YN", "new a", "old b", 2},
        {"", true, "NY", "old a", "new b", 2},
        {"", true, "A", "new a", "new b", 1},  // one question for both files
        {"", true, "S", "old a", "old b", 1},
        {"Overwrite=0", true, "YY", "new a", "new b", 2},
        {"Overwrite", true, "", "new a", "new b", 0},
        {"Overwrite=1", true, "", "new a", "new b", 0},
        {"Overwrite=2", true, "", "old a", "old b", 0},
        {"Overwrite=3", true, "NN", "old a", "old b", 2},  // changes nothing: ask
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.script) + " " + (c.existing ? "existing " : "") + c.answers);
        const std::string dir = folder + "/" + std::to_string(&c - kCases);
        ASSERT_EQ(mkdir(dir.c_str(), 0777), 0);
        if (c.existing) {
            WriteFile(dir + "/a.txt", "old a");
            WriteFile(dir + "/b.txt", "old b");
            chmod((dir + "/a.txt").c_str(), 0444);  // read-only files are replaced too
        }
        ArchiveBuilder()
            .marker()
            .mainHeader()
            .file("a.txt", "new a")
            .file("b.txt", "new b")
            .end()
            .writeTo(dir + "/setup.kiv");
        run.replace = {};
        SetupActions actions(run, ui);
        InstallScript(run, ui, actions).runPass(c.script, ScriptPass::Prepare);
        RecordingUi answering;
        answering.replaceAnswers = c.answers;
        ASSERT_EQ(chdir(dir.c_str()), 0);
        extractAll("setup.kiv", answering, run.replace);
        ASSERT_EQ(chdir(folder.c_str()), 0);
        EXPECT_EQ(ReadFile(dir + "/a.txt"), c.a);
        EXPECT_EQ(ReadFile(dir + "/b.txt"), c.b);
        EXPECT_EQ(static_cast<int>(answering.replaceAsked.size()), c.asked);
        // Keeping every file means that nothing was extracted, which is a warning.
        const bool allKept = std::string(c.a) == "old a" && std::string(c.b) == "old b";
        EXPECT_EQ(gErrors.exitCode, allKept ? ExitCode::Warning : ExitCode::Success);
    }
}

}  // namespace
