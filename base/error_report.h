// Error reports of every layer: a line in the run's log, the exit code, the fatal exit.
// The run installs the sink that logs the lines, decides whether reports are still
// wanted and prepares a fatal exit; without one (tools, tests of a single layer)
// reports go nowhere and a fatal exit ends the process at once.
#pragma once

#include "base/exit_code.h"

class ErrorSink {
public:
    // False once the user asked to stop: reports are dropped from then on.
    virtual bool acceptsReports() = 0;
    // One error line in the log; it counts as an error of the run.
    virtual void logError(const char* text) = 0;
    // A write failed: true to try again.
    virtual bool askRetryWrite(const char* name) = 0;
    // Before a fatal exit ends the process with `code`: open files are closed
    // (half-written output deleted) and the user reads the log.
    virtual void prepareFatalExit(ExitCode code) = 0;

protected:
    ~ErrorSink() = default;
};

void setErrorSink(ErrorSink* sink);

// Formats the report (4096 bytes) and logs it as an error while reports are wanted; an
// empty format logs nothing. The system's last error survives the report.
void reportError(const char* format, ...);
// Raises the exit code, prepares the exit and ends the process with `code` (not the
// stored one).
[[noreturn]] void fatalExit(ExitCode code);

// The reports of failed operations.
[[noreturn]] void outOfMemory();  // logged even after a stop request
void reportOpenFailure(const char* name);
void reportCreateFailure(const char* name);
[[noreturn]] void fatalReadError(const char* name);
[[noreturn]] void fatalWriteError(const char* name);
[[noreturn]] void fatalCloseError(const char* name);
[[noreturn]] void fatalSeekError(const char* name);
// A write failed: the user may retry. The system's last error survives the question.
bool askRetryWrite(const char* name);
