// The error reports and the fatal exit, through the sink the run installs.
#include "base/error_report.h"

#include <stdarg.h>

#include "base/os.h"
#include "base/strings.h"
#include "base/ui_text.h"

namespace {
// Null until setErrorSink: reports are then dropped, but fatal exits still end the process.
ErrorSink* gSink = nullptr;
}

void setErrorSink(ErrorSink* sink) { gSink = sink; }

void reportError(const char* format, ...) {
    if (gSink == nullptr || !gSink->acceptsReports() || format[0] == 0) return;
    // Saved before formatting and logging, which may overwrite it, and restored after, so the
    // caller still reads the original cause.
    const uint32_t lastError = os::LastError();
    char text[4096];
    va_list args;
    va_start(args, format);
    // Formats into a fixed 4096-byte buffer.
    FormatTextV(text, sizeof text, format, args);
    va_end(args);
    gSink->logError(text);
    if (lastError != 0) os::SetLastError(lastError);
}

void fatalExit(ExitCode code) {
    // Records the code, lets the sink prepare, then ends the process with the same code.
    setExitCode(code);
    if (gSink != nullptr) gSink->prepareFatalExit(code);
    os::ExitProcess(static_cast<int>(code));
}

void outOfMemory() {
    // Logs straight to the sink, so acceptsReports is not asked, and a null sink only skips the
    // message.
    if (gSink != nullptr) gSink->logError(uiText(MsgNoMemory));
    fatalExit(ExitCode::MemoryError);
}

void reportOpenFailure(const char* name) { reportError(uiText(MsgCannotOpen), name); }
void reportCreateFailure(const char* name) { reportError(uiText(MsgCannotCreate), name); }

void fatalReadError(const char* name) {
    reportError(uiText(MsgReadError), name);
    fatalExit(ExitCode::FatalError);
}

void fatalWriteError(const char* name) {
    reportError(uiText(MsgWriteError), name);
    fatalExit(ExitCode::WriteError);
}

void fatalCloseError(const char* name) {
    reportError(uiText(MsgCloseError), name);
    fatalExit(ExitCode::FatalError);
}

void fatalSeekError(const char* name) {
    reportError(uiText(MsgSeekError), name);
    fatalExit(ExitCode::FatalError);
}

bool askRetryWrite(const char* name) {
    // Kept around the sink's question, so a caller that goes on after the answer still sees the
    // original error.
    const uint32_t lastError = os::LastError();
    const bool retry = gSink != nullptr && gSink->askRetryWrite(name);
    os::SetLastError(lastError);
    return retry;
}
