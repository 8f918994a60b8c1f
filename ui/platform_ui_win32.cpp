// The start dialog; with the silent switch it stays hidden unless errors are to be read.
#include "app/installer_ui.h"
#include "ui/dialog_hook.h"
#include "ui/message_table.h"
#include "ui/start_dialog_win32.h"

InstallerUi& platformUi(const char* programPath) {
    installMessageTable(programPath, hasRtlDialogResource());
    // Made on the heap, used until the process ends: a static object with a vtable
    // would sit in the file's initialised data.
    return *new StartDialog;
}
