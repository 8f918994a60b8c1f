// The process exit code of a run and the rule by which a new code replaces the stored one.
#pragma once

enum class ExitCode : int {
    Success = 0,
    Warning = 1,
    FatalError = 2,
    CrcError = 3,
    WriteError = 5,
    OpenError = 6,
    MemoryError = 8,
    CreateError = 9,
    UserBreak = 255,
};

struct ErrorState {
    ExitCode exitCode = ExitCode::Success;
};

extern ErrorState gErrors;

// Records a new exit code: a warning or a cancel only over success, a fatal error
// only over success or a warning, any other code always.
void setExitCode(ExitCode code);
void resetErrors();
