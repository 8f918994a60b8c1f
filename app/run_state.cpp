// The run's state, its log, and the handlers it installs into the layers below.
#include "app/run_state.h"

#include <stdarg.h>

#include "app/install_flow.h"
#include "app/installer_ui.h"
#include "app/log_file.h"
#include "archive/disk_file.h"
#include "base/keep_responsive.h"
#include "base/memory.h"
#include "base/os.h"
#include "base/strings.h"

RunState gRun;

namespace {
InstallerUi* gUi = nullptr;
}

void SetInstallerUi(InstallerUi* ui) { gUi = ui; }
InstallerUi& Ui() { return *gUi; }

namespace {

void appendFormatted(bool isError, const char* format, va_list args) {
    char text[1024];
    FormatTextV(text, sizeof text, format, args);
    if (isError) gRun.errorCount++;
    writeLogLine(text);
    if (gUi != nullptr) gUi->appendLog(text, isError);
}

}  // namespace

void logMessage(const char* format, ...) {
    va_list args;
    va_start(args, format);
    appendFormatted(false, format, args);
    va_end(args);
}

void logError(const char* format, ...) {
    if (format[0] == 0) return;
    va_list args;
    va_start(args, format);
    appendFormatted(true, format, args);
    va_end(args);
}

namespace {

// Reports of the layers below end in the run's log; a fatal exit closes the files,
// deleting half-written output, and lets the user read the log.
class RunErrorSink : public ErrorSink {
public:
    bool acceptsReports() override { return gRun.sessionState == SessionState::Running; }
    void logError(const char* text) override { ::logError("%s", text); }
    bool askRetryWrite(const char* name) override {
        return gUi != nullptr && gUi->askRetryWrite(name);
    }
    void prepareFatalExit(ExitCode code) override {
        DiskFile::closeAll();
        if (gUi != nullptr) finishAfterFatalError();
        closeLogFile(static_cast<int>(code));
    }
};

void StopOrPump() {
    if (gRun.sessionState != SessionState::Running) {
        setExitCode(ExitCode::UserBreak);
        fatalExit(ExitCode::UserBreak);
    }
    if (gUi != nullptr) gUi->pumpOneMessage();
}

}  // namespace

void InstallRunHooks() {
    static RunErrorSink sink;
    SetErrorSink(&sink);
    SetOutOfMemoryHandler(outOfMemory);
    SetResponsiveHook(StopOrPump);
}
