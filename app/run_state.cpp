// Exit codes, the fatal exit and the error reports of the run.
#include "app/run_state.h"

#include <stdarg.h>

#include "app/install_flow.h"
#include "app/installer_ui.h"
#include "app/ui_text.h"
#include "archive/disk_file.h"
#include "base/keep_responsive.h"
#include "base/memory.h"
#include "base/os.h"
#include "base/strings.h"

RunState gRun;
ErrorState gErrors;

namespace {
InstallerUi* gUi = nullptr;
}

void SetInstallerUi(InstallerUi* ui) { gUi = ui; }
InstallerUi& Ui() { return *gUi; }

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

void fatalExit(ExitCode code) {
    setExitCode(code);
    DiskFile::closeAll();
    if (gUi != nullptr) finishAfterFatalError();
    os::ExitProcess(static_cast<int>(code));
}

namespace {

void appendFormatted(bool isError, size_t size, const char* format, va_list args) {
    char text[4096];
    FormatTextV(text, size, format, args);
    if (isError) gRun.errorCount++;
    if (gUi != nullptr) gUi->appendLog(text, isError);
}

}  // namespace

void logMessage(const char* format, ...) {
    va_list args;
    va_start(args, format);
    appendFormatted(false, 1024, format, args);
    va_end(args);
}

void logError(const char* format, ...) {
    if (format[0] == 0) return;
    va_list args;
    va_start(args, format);
    appendFormatted(true, 1024, format, args);
    va_end(args);
}

void reportError(const char* format, ...) {
    if (gRun.sessionState != SessionState::Running || format[0] == 0) return;
    const uint32_t lastError = os::LastError();
    char text[4096];
    va_list args;
    va_start(args, format);
    FormatTextV(text, sizeof text, format, args);
    va_end(args);
    logError("%s", text);
    if (lastError != 0) os::SetLastError(lastError);
}

void outOfMemory() {
    logError("%s", uiText(MsgNoMemory));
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
    const uint32_t lastError = os::LastError();
    const bool retry = gUi != nullptr && gUi->askRetryWrite(name);
    os::SetLastError(lastError);
    return retry;
}

namespace {

void StopOrPump() {
    if (gRun.sessionState != SessionState::Running) {
        setExitCode(ExitCode::UserBreak);
        fatalExit(ExitCode::UserBreak);
    }
    if (gUi != nullptr) gUi->pumpOneMessage();
}

}  // namespace

void InstallRunHooks() {
    SetOutOfMemoryHandler(outOfMemory);
    SetResponsiveHook(StopOrPump);
}
