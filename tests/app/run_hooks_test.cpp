#include "app/run_hooks.h"

#include <gtest/gtest.h>

#include "app/run_state.h"
#include "archive/disk_file.h"
#include "base/error_report.h"
#include "base/memory.h"
#include "support/test_env.h"

namespace {

class RunHooksTest : public RunTest {};

TEST_F(RunHooksTest, ReportsAreDroppedOnceAStopWasRequested) {
    reportError("first %s", "x");
    run.sessionState = SessionState::CancelRequested;
    reportError("second");
    reportError("");
    logError("");
    ASSERT_EQ(ui.log.size(), 1u);
    EXPECT_EQ(ui.log[0].text, "first x");
    EXPECT_TRUE(ui.log[0].isError);
    EXPECT_EQ(run.errorCount, 1);
    logError("%s", "direct");  // the out-of-memory line is written this way
    EXPECT_EQ(run.errorCount, 2);
}

// A fatal read error while the stored code is 3 ends with 2, and a file this run
// created and did not close is removed.
TEST_F(RunHooksTest, FatalExitUsesItsOwnCodeAndRemovesPartialFiles) {
    EXPECT_EXIT(
        {
            DiskFile out;
            if (!out.create("partial.bin", nullptr)) exit(100);
            out.write("abc", 3);
            setExitCode(ExitCode::CrcError);
            fatalReadError("archive");
        },
        ::testing::ExitedWithCode(2), "");
    EXPECT_FALSE(pathExists("partial.bin"));
}

TEST_F(RunHooksTest, OutOfMemoryEndsWithCode8) {
    EXPECT_EXIT(OutOfMemory(), ::testing::ExitedWithCode(8), "");
}

}  // namespace
