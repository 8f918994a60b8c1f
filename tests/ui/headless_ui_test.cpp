/*
 * Runs a small built archive through the installer with the headless interface and checks the
 * answers given without a window: a licence is declined, a TempMode question is answered No, and
 * otherwise the install goes ahead. runCase builds the archive, resets the run state, points the
 * run hooks at the headless interface for one run while collecting debug output, then points them
 * back at the test's own interface and changes into the test folder.
 */
#include "ui/headless_ui.h"

#include <gtest/gtest.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "app/install_flow.h"
#include "app/run_hooks.h"
#include "app/run_state.h"
#include "base/os_posix.h"
#include "support/archive_builder.h"
#include "support/test_env.h"

namespace {

// Never cleared, so it holds the debug text of every run so far and later finds can also match
// earlier runs.
std::string gDebugText;
void captureDebug(const char* text) { gDebugText += text; }

// Without a window the safe answers are given: a licence is declined, the TempMode
// question answered No, and Install is pressed at once otherwise.
class HeadlessRunTest : public RunTest {
protected:
    int runCase(const std::string& script) {
        ArchiveBuilder()
            .prefix(std::string(64, 'S'))
            .marker()
            .mainHeader()
            .subBlock("CMT", script)
            .file("payload.txt", "p")
            .end()
            .writeTo(folder + "/setup.bin");
        memset(&run, 0, sizeof run);
        snprintf(run.programPath, sizeof run.programPath, "%s/setup.bin", folder.c_str());
        HeadlessUi headless;
        installRunHooks(run, &headless);
        InstallFlow headlessFlow(run, headless);
        os::posix::CaptureDebugOutput(captureDebug);
        headless.runStartDialog(headlessFlow);
        const int code = headlessFlow.endRun();
        os::posix::CaptureDebugOutput(nullptr);
        installRunHooks(run, &ui);
        EXPECT_EQ(chdir(folder.c_str()), 0);
        return code;
    }
};

TEST_F(HeadlessRunTest, SafeAnswers) {
    // Both refused runs end with 255 and install nothing; the run that goes ahead ends with 0.
    EXPECT_EQ(runCase("License\n{\nTerms\n}\n"), 255);
    EXPECT_FALSE(pathExists("payload.txt"));
    EXPECT_NE(gDebugText.find("declined"), std::string::npos);
    EXPECT_EQ(runCase("TempMode=Install?@Caption\n"), 255);
    EXPECT_NE(gDebugText.find("Install?: No"), std::string::npos);
    EXPECT_EQ(runCase("Path=.\\d\n"), 0);
    EXPECT_TRUE(pathExists("d/payload.txt"));
}

}  // namespace
