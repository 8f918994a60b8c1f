// The start dialog, or no window at all when the command line asks for a silent run.
#include "app/installer_ui.h"
#include "app/run_state.h"
#include "ui/dialog_hook.h"
#include "ui/headless_ui.h"
#include "ui/message_table.h"
#include "ui/win32_start_dialog.h"

InstallerUi& PlatformUi(bool silentSwitch) {
    InstallMessageTable(gRun.programPath, HasRtlDialogResource());
    // Made on the heap, used until the process ends: a static object with a vtable
    // would sit in the file's initialised data.
    if (silentSwitch) return *new HeadlessUi;
    return *new StartDialog;
}
