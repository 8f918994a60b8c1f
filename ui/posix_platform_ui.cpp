// Without windows the installer runs the start dialog's flow headless.
#include "app/installer_ui.h"
#include "ui/headless_ui.h"

InstallerUi& PlatformUi(bool /*silentSwitch*/) {
    static HeadlessUi ui;
    return ui;
}
