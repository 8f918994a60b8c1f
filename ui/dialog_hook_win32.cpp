// Localizing dialogs from their templates: texts through the messages table, sizes and
// places through the percentages of the template's scaling entry.
#include "ui/dialog_hook.h"
#include "ui/dialog_layout.h"
#include "ui/message_table.h"

namespace {

constexpr int kTextSize = 1024;
constexpr int kMaxChildren = 512;

Rect toRect(const RECT& r) { return Rect{r.left, r.top, r.right, r.bottom}; }

// A picture (bitmap, icon) keeps its own orientation in a mirrored dialog: its word or
// shape would read backwards. Its place is still mirrored, by the dialog's layout.
void keepPictureUnmirrored(HWND child) {
    char className[16];
    if (GetClassNameA(child, className, sizeof className) <= 0 ||
        lstrcmpiA(className, "Static") != 0) {
        return;
    }
    const LONG type = GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK;
    if (type != SS_BITMAP && type != SS_ICON && type != SS_ENHMETAFILE) return;
    const LONG exStyle = GetWindowLongA(child, GWL_EXSTYLE);
    if (exStyle & WS_EX_LAYOUTRTL) SetWindowLongA(child, GWL_EXSTYLE, exStyle & ~WS_EX_LAYOUTRTL);
}

// Replaces a window's text by its localized form; empty texts are left alone.
void localizeText(HWND window, const char* dialogName, char* text) {
    if (GetWindowTextA(window, text, kTextSize) <= 0) return;
    installedMessages().lookup(text, kTextSize, text, dialogName, TextKind::Dialog);
    SetWindowTextA(window, text);
}

void localizeDialog(HWND window, const char* dialogName) {
    char text[kTextSize];
    installedMessages().lookup(text, kTextSize, "", dialogName, TextKind::Dialog);
    const Scaling scaling = parseScaling(text);
    const bool scaled = scaling.isScaled();

    RECT windowRect, clientRect;
    GetWindowRect(window, &windowRect);
    GetClientRect(window, &clientRect);
    const Rect dialog = toRect(windowRect);
    const Extent frame = frameOf(dialog, toRect(clientRect));
    if (scaled) {
        const Extent size = scaledDialogSize(toRect(clientRect), frame, scaling);
        SetWindowPos(window, nullptr, 0, 0, size.width, size.height,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOOWNERZORDER);
    }

    // The caption is looked up even when empty: the template may name none.
    text[0] = 0;
    GetWindowTextA(window, text, kTextSize);
    installedMessages().lookup(text, kTextSize, text, dialogName, TextKind::Dialog);
    SetWindowTextA(window, text);

    const int borderHeight = GetSystemMetrics(SM_CYDLGFRAME);
    // A mirrored dialog's children count from its right edge, which the resizing moved.
    const bool mirrored = (GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0;
    RECT resized;
    GetWindowRect(window, &resized);
    const HWND first = GetWindow(window, GW_CHILD);
    HWND child = first;
    for (int i = 0; i < kMaxChildren && child != nullptr; i++) {
        localizeText(child, dialogName, text);
        if (mirrored) keepPictureUnmirrored(child);
        if (scaled) {
            RECT childRect;
            GetWindowRect(child, &childRect);
            Rect place = toRect(childRect);
            if (mirrored) place = mirroredInDialog(place, toRect(resized));
            const Placement p = scaledChild(place, dialog, frame, borderHeight, scaling);
            SetWindowPos(child, nullptr, p.x, p.y, p.width, p.height,
                         SWP_NOZORDER | SWP_NOOWNERZORDER);
        }
        child = GetWindow(child, GW_HWNDNEXT);
        if (child == first) break;
    }
}

}  // namespace

void dialogHook(HWND window, UINT message, const char* dialogName) {
    if (message == WM_SETFONT) {
        if (installedMessages().rightToLeft) {
            const LONG style = GetWindowLongA(window, GWL_EXSTYLE);
            SetWindowLongA(window, GWL_EXSTYLE, style | WS_EX_LAYOUTRTL);
        }
    } else if (message == WM_INITDIALOG) {
        localizeDialog(window, dialogName);
    }
}

bool hasRtlDialogResource() {
    return FindResourceA(GetModuleHandleA(nullptr), "RTL", RT_DIALOG) != nullptr;
}
