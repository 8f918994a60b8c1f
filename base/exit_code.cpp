// The stored exit code and its replacement rule.
#include "base/exit_code.h"

ErrorState gErrors;

// A later Warning or UserBreak never hides an earlier code: stored Warning then FatalError gives
// FatalError, stored CrcError then FatalError keeps CrcError, and WriteError always overwrites.
void setExitCode(ExitCode code) {
    const ExitCode stored = gErrors.exitCode;
    switch (code) {
        case ExitCode::Warning:
        case ExitCode::UserBreak:
            if (stored == ExitCode::Success) gErrors.exitCode = code;
            break;
        case ExitCode::FatalError:
            if (stored == ExitCode::Success || stored == ExitCode::Warning) gErrors.exitCode = code;
            break;
        default:
            gErrors.exitCode = code;
            break;
    }
}

void resetErrors() { gErrors.exitCode = ExitCode::Success; }
