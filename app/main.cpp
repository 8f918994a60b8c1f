// The installer's entry: the start of the run, the start dialog, the end of the run.
#include "app/install_flow.h"
#include "app/installer_ui.h"
#include "app/run_state.h"
#include "base/charset.h"
#include "base/os.h"

int main() {
    os::RestrictLibrarySearch();
    InitLeadBytes();
    InstallRunHooks();
    beginRun(os::CommandLine());
    InstallerUi& ui = PlatformUi(gRun.silentFromCommandLine);
    SetInstallerUi(&ui);
    ui.runStartDialog();
    os::ExitProcess(endRun());
}
