// The answers of `kivpack extract`.
#include "tools/kivpack/inspect/extract_reporter.h"

#include "base/error_report.h"
#include "base/exit_code.h"

// Each existing file is kept: the message is reported, the exit code is set to Warning, and No is
// returned.
ReplaceAnswer ExtractReporter::askReplace(const char* name, uint64_t /*newSize*/,
                                          uint32_t /*dosTime*/) {
    reportError("%s exists already: kept", name);
    setExitCode(ExitCode::Warning);
    return ReplaceAnswer::No;
}
