// Without windows the installer runs the start dialog's flow headless.
#include "app/installer_ui.h"
#include "ui/headless_ui.h"
#include "ui/message_table.h"

InstallerUi& platformUi(const char* programPath) {
    static HeadlessUi ui;
    installMessageTable(programPath, false);
    return ui;
}
