// The run's global records: the state of the installation and its exit code, and the
// error reports every layer uses.
#pragma once

#include <stddef.h>
#include <stdint.h>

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

enum class SessionState { Running = 0, CancelRequested = 1, Finished = 2 };

struct ErrorState {
    ExitCode exitCode = ExitCode::Success;
};

struct RunState {
    char programPath[1024];
    char commandTail[1024];
    int silentMode;  // 0 dialog, 1 hidden, 2 shown and started by itself
    bool silentFromCommandLine;
    SessionState sessionState;
    int errorCount;
    char* scriptText;
    int scriptLength;
    bool tempMode, tempDeclined, savePath, licensePresent, overwriteAll, skipAll;
    bool closeState, extracting, fatalStop, logStarted;
    char password[128];
    char* infoText;     // the collected Text commands, until the start dialog shows them
    size_t infoTextCapacity;
    char* licenseText;  // the License block, until the licence step shows it
    char licenseCaption[1024];
    char defaultDestination[1024];  // the Path command's result before a saved path
    // TempMode: the folder chosen in the system's temporary folder, and its full path
    // once this run has created and entered it; only that folder is ever removed.
    char tempFolder[1024];
    char createdTempFolder[1024];
};

extern RunState gRun;
extern ErrorState gErrors;

// Records a new exit code: a warning or a cancel only over success, a fatal error
// only over success or a warning, any other code always.
void setExitCode(ExitCode code);
void resetErrors();
// Closes and removes half-written files, lets the user read the log, ends the process
// with `code` (not the stored one).
[[noreturn]] void fatalExit(ExitCode code);

// Log lines through the user interface. logError counts the line; reportError drops it
// once a stop was requested and keeps the system's last error across the report.
void logMessage(const char* format, ...);
void logError(const char* format, ...);
void reportError(const char* format, ...);

[[noreturn]] void outOfMemory();
void reportOpenFailure(const char* name);
void reportCreateFailure(const char* name);
[[noreturn]] void fatalReadError(const char* name);
[[noreturn]] void fatalWriteError(const char* name);
[[noreturn]] void fatalCloseError(const char* name);
[[noreturn]] void fatalSeekError(const char* name);
bool askRetryWrite(const char* name);

// Installs the run's handlers into the base layer (out of memory, responsiveness).
void InstallRunHooks();
