// The start dialog, or no window at all when the command line asks for a silent run.
#include "app/installer_ui.h"
#include "ui/headless_ui.h"

InstallerUi& PlatformUi(bool /*silentSwitch*/) {
    static HeadlessUi ui;
    return ui;
}
