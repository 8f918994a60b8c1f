// The dialogs that interrupt a run to ask the user: replace an existing file (and its new
// name), accept the licence, give the password. Each is modal over `owner`.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "extract/replace_policy.h"

class InfoView;

// REPLACEFILEDLG for the existing file `name`, with the new file's size and DOS time. A
// dialog that cannot be shown keeps the existing file.
ReplaceAnswer runReplaceDialog(HWND owner, const char* name, uint64_t newSize, uint32_t dosTime);
// RENAMEDLG: the new name for `name` (1024 bytes, replaced); false when cancelled.
bool runRenameDialog(HWND owner, char* name);
// LICENSEDLG with the caption (empty: the template's) and the text, shown by `view`;
// true when accepted.
bool runLicenseDialog(HWND owner, const char* caption, const char* text, HBITMAP picture,
                      InfoView& view);
// GETPASSWORD1 for the encrypted file `fileName`: the password typed into `password` (128
// bytes). 1 OK, 0 cancelled, -1 the dialog could not be shown.
INT_PTR runPasswordDialog(HWND owner, const char* fileName, char* password);
