// What every dialog procedure passes each message through first: right-to-left layout
// and the localized, scaled template. Win32 only.
#pragma once

#include <windows.h>

// Reacts to WM_SETFONT (the mirrored layout, before the controls exist) and WM_INITDIALOG
// (texts and scaling of the template named `dialogName`); other messages pass untouched.
void dialogHook(HWND window, UINT message, const char* dialogName);

// Whether the executable's resources hold the dialog "RTL", which forces right-to-left.
bool hasRtlDialogResource();
