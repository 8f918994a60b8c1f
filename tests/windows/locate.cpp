// For the end-to-end tests that drive a window as a person would: prints the screen
// coordinates of the centre of a control, whether it is enabled and its text,
// "X Y 1 TEXT", so that a click lands on it and the driver knows what it shows. For a
// progress bar the text is its position.
// Usage: locate.exe TITLE-PREFIX CONTROL-ID [WAIT-MS]. Waits up to WAIT-MS (default 10,000)
// for a visible top-level window whose title starts with the prefix; exit 1 when none.
#include <windows.h>
#include <commctrl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

const char* gPrefix;
HWND gFound;

BOOL CALLBACK visitBlocks(HWND window, LPARAM) {
    char title[256];
    if (!IsWindowVisible(window) || GetWindowTextA(window, title, sizeof title) == 0) return TRUE;
    if (strncmp(title, gPrefix, strlen(gPrefix)) != 0) return TRUE;
    gFound = window;
    return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) return 2;
    gPrefix = argv[1];
    const int id = atoi(argv[2]);
    const int tries = argc == 4 ? atoi(argv[3]) / 100 + 1 : 100;
    for (int i = 0; i < tries && gFound == nullptr; i++) {
        EnumWindows(visitBlocks, 0);
        if (gFound == nullptr) Sleep(100);
    }
    const HWND control = gFound != nullptr ? GetDlgItem(gFound, id) : nullptr;
    RECT rect;
    if (control == nullptr || !GetWindowRect(control, &rect)) return 1;
    char text[1024] = "";
    char type[64] = "";
    GetClassNameA(control, type, sizeof type);
    if (lstrcmpiA(type, "msctls_progress32") == 0) {
        snprintf(text, sizeof text, "%ld",
                 static_cast<long>(SendMessageA(control, PBM_GETPOS, 0, 0)));
    } else {
        GetWindowTextA(control, text, sizeof text);
    }
    printf("%ld %ld %d %s\n", (rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2,
           IsWindowEnabled(control) ? 1 : 0, text);
    return 0;
}
