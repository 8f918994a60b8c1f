// Without windows the installer runs the start dialog's flow headless.
#include "app/installer_ui.h"
#include "app/run_state.h"
#include "ui/headless_ui.h"
#include "ui/message_table.h"

InstallerUi& PlatformUi() {
    static HeadlessUi ui;
    InstallMessageTable(gRun.programPath, false);
    return ui;
}
