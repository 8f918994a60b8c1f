// The installer's entry: the start of the run, the start dialog, the end of the run.
#include "app/install_flow.h"
#include "app/installer_ui.h"
#include "app/run_state.h"
#include "base/charset.h"
#include "base/os.h"
#include "ui/headless_ui.h"

int main() {
    InitLeadBytes();
    static HeadlessUi ui;
    SetInstallerUi(&ui);
    InstallRunHooks();
    beginRun(os::CommandLine());
    Ui().runStartDialog();
    os::ExitProcess(endRun());
}
