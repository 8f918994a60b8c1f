// The installer's entry: the start of the run, the start dialog, the end of the run.
#include "app/install_flow.h"
#include "app/installer_ui.h"
#include "app/run_hooks.h"
#include "app/run_state.h"
#include "app/stub_mark.h"
#include "base/charset.h"
#include "base/os.h"

#ifndef _WIN32
// The native stub's mark (the Windows stub carries it as a resource): kept by the linker
// though nothing reads it.
__attribute__((used, section(KIVSFX_STUB_MARK_SECTION))) const char kStubMark[] = KIVSFX_STUB_MARK;
#endif

int main() {
    os::RestrictLibrarySearch();
    InitLeadBytes();
    // The one run of the process, all zero at the start.
    static RunState run;
    installRunHooks(run, nullptr);
    beginRun(run, os::CommandLine());
    InstallerUi& ui = platformUi(run.programPath);
    installRunHooks(run, &ui);
    if (run.helpRequested) {
        showSwitchHelp(ui);
        os::ExitProcess(0);
    }
    InstallFlow flow(run, ui);
    ui.runStartDialog(flow);
    os::ExitProcess(flow.endRun());
}
