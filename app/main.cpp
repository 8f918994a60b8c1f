// The installer's entry: command line, own path, extraction of its own archive into
// the current folder, exit with the run's code.
#include "app/command_line.h"
#include "app/installer_ui.h"
#include "app/run_state.h"
#include "base/charset.h"
#include "base/os.h"
#include "base/strings.h"
#include "extract/extractor.h"
#include "ui/headless_ui.h"

int main() {
    InitLeadBytes();
    CommandLineResult commandLine;
    ParseCommandLine(os::CommandLine(), &commandLine);
    CopyString(gRun.commandTail, commandLine.commandTail);
    if (commandLine.silent) {
        gRun.silentMode = 1;
        gRun.silentFromCommandLine = true;
    }
    static HeadlessUi ui;
    SetInstallerUi(&ui);
    InstallRunHooks();
    if (!os::ModuleFileName(gRun.programPath, sizeof gRun.programPath)) gRun.programPath[0] = 0;
    os::SetEnvironment("sfxname", gRun.programPath);

    extractAll(gRun.programPath);

    if (gErrors.exitCode == ExitCode::Success && gRun.sessionState != SessionState::Running) {
        setExitCode(ExitCode::UserBreak);
    }
    gRun.sessionState = SessionState::Finished;
    os::ExitProcess(static_cast<int>(gErrors.exitCode));
}
