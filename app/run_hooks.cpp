// The run's log, and the handlers it installs into the layers below.
#include "app/run_hooks.h"

#include <stdarg.h>

#include "app/install_flow.h"
#include "app/installer_ui.h"
#include "app/log_file.h"
#include "app/run_state.h"
#include "app/temp_folder.h"
#include "archive/disk_file.h"
#include "base/error_report.h"
#include "base/keep_responsive.h"
#include "base/memory.h"
#include "base/os.h"
#include "base/strings.h"

namespace {

// The run and the interface the handlers act on: the layers below call them without one.
RunState* gBoundRun = nullptr;
InstallerUi* gBoundUi = nullptr;

void appendFormatted(bool isError, const char* format, va_list args) {
    char text[1024];
    FormatTextV(text, sizeof text, format, args);
    if (isError && gBoundRun != nullptr) gBoundRun->errorCount++;
    writeLogLine(text);
    if (gBoundUi != nullptr) gBoundUi->appendLog(text, isError);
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
    bool acceptsReports() override { return gBoundRun->sessionState == SessionState::Running; }
    void logError(const char* text) override { ::logError("%s", text); }
    bool askRetryWrite(const char* name) override {
        return gBoundUi != nullptr && gBoundUi->askRetryWrite(name);
    }
    void prepareFatalExit(ExitCode code) override {
        DiskFile::closeAll();
        if (gBoundUi != nullptr) finishAfterFatalError(*gBoundRun, *gBoundUi);
        closeLogFile(static_cast<int>(code));
    }
};

void stopOrPump() {
    if (gBoundRun->sessionState != SessionState::Running) {
        setExitCode(ExitCode::UserBreak);
        fatalExit(ExitCode::UserBreak);
    }
    if (gBoundUi != nullptr) gBoundUi->pumpOneMessage();
}

bool boundTempFolderIntact() { return tempFolderIntact(*gBoundRun); }

}  // namespace

void installRunHooks(RunState& run, InstallerUi* ui) {
    gBoundRun = &run;
    gBoundUi = ui;
    static RunErrorSink sink;
    setErrorSink(&sink);
    SetOutOfMemoryHandler(outOfMemory);
    setResponsiveHook(stopOrPump);
}

void guardTempFolder() { os::SetNameGuard(boundTempFolderIntact); }
