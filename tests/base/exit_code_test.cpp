/*
 * Checks how setExitCode combines a code already set with a new one: each case resets gErrors,
 * sets two codes in turn and checks which one survives.
 */
#include "base/exit_code.h"

#include <gtest/gtest.h>

namespace {

TEST(ExitCode, ReplacementRule) {
    struct Case {
        ExitCode first, second, result;
    };
    // The cases show that CrcError outranks FatalError, CreateError holds against Warning and
    // replaces FatalError, and UserBreak replaces Success but not Warning while holding against
    // FatalError.
    const Case kCases[] = {
        {ExitCode::Warning, ExitCode::CrcError, ExitCode::CrcError},
        {ExitCode::CrcError, ExitCode::FatalError, ExitCode::CrcError},
        {ExitCode::FatalError, ExitCode::CreateError, ExitCode::CreateError},
        {ExitCode::CreateError, ExitCode::Warning, ExitCode::CreateError},
        {ExitCode::Success, ExitCode::UserBreak, ExitCode::UserBreak},
        {ExitCode::Warning, ExitCode::UserBreak, ExitCode::Warning},
        {ExitCode::Warning, ExitCode::FatalError, ExitCode::FatalError},
        {ExitCode::UserBreak, ExitCode::FatalError, ExitCode::UserBreak},
    };
    for (const Case& c : kCases) {
        resetErrors();
        setExitCode(c.first);
        setExitCode(c.second);
        EXPECT_EQ(gErrors.exitCode, c.result)
            << static_cast<int>(c.first) << " then " << static_cast<int>(c.second);
    }
}

}  // namespace
