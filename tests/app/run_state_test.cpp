#include "app/run_state.h"

#include <gtest/gtest.h>

#include "archive/disk_file.h"
#include "base/memory.h"
#include "support/test_env.h"

namespace {

class RunStateTest : public RunTest {};

TEST_F(RunStateTest, ReportsAreDroppedOnceAStopWasRequested) {
    reportError("first %s", "x");
    gRun.sessionState = SessionState::CancelRequested;
    reportError("second");
    reportError("");
    logError("");
    ASSERT_EQ(ui.log.size(), 1u);
    EXPECT_EQ(ui.log[0].text, "first x");
    EXPECT_TRUE(ui.log[0].isError);
    EXPECT_EQ(gRun.errorCount, 1);
    logError("%s", "direct");  // the out-of-memory line is written this way
    EXPECT_EQ(gRun.errorCount, 2);
}

// A fatal read error while the stored code is 3 ends with 2, and a file this run
// created and did not close is removed.
TEST_F(RunStateTest, FatalExitUsesItsOwnCodeAndRemovesPartialFiles) {
    EXPECT_EXIT(
        {
            DiskFile out;
            if (!out.create("partial.bin", nullptr)) exit(100);
            out.write("abc", 3);
            setExitCode(ExitCode::CrcError);
            fatalReadError("archive");
        },
        ::testing::ExitedWithCode(2), "");
    EXPECT_FALSE(Exists("partial.bin"));
}

TEST_F(RunStateTest, OutOfMemoryEndsWithCode8) {
    EXPECT_EXIT(OutOfMemory(), ::testing::ExitedWithCode(8), "");
}

}  // namespace
