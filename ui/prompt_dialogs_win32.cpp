// The prompt dialogs from their templates: REPLACEFILEDLG, RENAMEDLG, LICENSEDLG and
// GETPASSWORD1, each passing its messages through the translations first.
#include "ui/prompt_dialogs_win32.h"

#include <richedit.h>
#include <shellapi.h>

#include "base/paths.h"
#include "base/strings.h"
#include "base/ui_text.h"
#include "ui/dialog_hook.h"
#include "ui/format_byte_count.h"
#include "ui/info_view_win32.h"

namespace {

// What the replace prompt shows of the new file.
struct ReplaceQuestion {
    const char* name;
    // Shown as the new size, except a zero over an existing folder.
    uint64_t newSize;
    uint32_t dosTime;  // date in the high 16 bits
};

// The user's thousands separator, fetched once.
char thousandsSeparator() {
    // Cached after the first call, also when GetLocaleInfoA fails: the separator then stays 0.
    static bool fetched = false;
    static char separator = 0;
    if (!fetched) {
        char text[100];
        if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, text, sizeof text) > 0) {
            // Only the first byte is kept, so a separator of more than one byte is cut to its
            // first.
            separator = text[0];
        }
        fetched = true;
    }
    return separator;
}

// "modifikován dne" with the date and the time of `time`.
void setDateLabel(HWND dialog, int id, const SYSTEMTIME& time) {
    // Both parts start empty, so the label stays terminated even when a format call writes nothing
    // into them.
    char date[50] = "", clock[50] = "", text[200];
    GetTimeFormatA(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &time, nullptr, clock, sizeof clock);
    GetDateFormatA(LOCALE_USER_DEFAULT, 0, &time, nullptr, date, sizeof date);
    // The translated label comes first, then the date and the time, separated by spaces.
    FormatText(text, "%s %s %s", uiText(MsgModifiedOn), date, clock);
    SetDlgItemTextA(dialog, id, text);
}

void setSizeLabel(HWND dialog, int id, uint64_t size) {
    char count[kByteCountSize], text[kByteCountSize + 64];
    // The size gets the user's thousands separator, and the translated unit follows it.
    formatByteCount(size, thousandsSeparator(), count);
    FormatText(text, "%s %s", count, uiText(MsgBytes));
    SetDlgItemTextA(dialog, id, text);
}

void initialiseReplace(HWND dialog, const ReplaceQuestion& question) {
    // A bounded copy, because the name is changed in place: forward slashes become backslashes for
    // the shell and file calls below.
    char name[1024];
    CopyBounded(name, question.name, sizeof name);
    SlashesToBackslashes(name);
    SetDlgItemTextA(dialog, 101, name);
    SHFILEINFOA info = {};
    // info starts zeroed, so hIcon stays null if the shell gives no icon.
    SHGetFileInfoA(name, 0, &info, sizeof info, SHGFI_ICON);
    SendDlgItemMessageA(dialog, 102, STM_SETICON, reinterpret_cast<WPARAM>(info.hIcon), 0);

    WIN32_FIND_DATAA found;
    const HANDLE search = FindFirstFileA(name, &found);
    // No existing entry under that name: the dialog keeps only the name and the icon. The new
    // file's date and size are not filled in either.
    if (search == INVALID_HANDLE_VALUE) return;
    // Only the first match's data is used, so the search ends at once.
    FindClose(search);
    FILETIME local;
    SYSTEMTIME time;
    // The stored write time is UTC; it is made local before it is formatted.
    if (FileTimeToLocalFileTime(&found.ftLastWriteTime, &local) &&
        FileTimeToSystemTime(&local, &time)) {
        setDateLabel(dialog, 106, time);
    }
    const bool isFolder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // A folder has no size, so its size label is left as the template has it.
    if (!isFolder) {
        setSizeLabel(dialog, 104,
                     (static_cast<uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow);
    }
    // A copy: each control destroys its own icon when the dialog ends.
    SendDlgItemMessageA(dialog, 103, STM_SETICON,
                        reinterpret_cast<WPARAM>(info.hIcon ? CopyIcon(info.hIcon) : nullptr), 0);
    // The new file's time is shown as it is stored, without a time zone.
    FILETIME stored;
    // HIWORD gives the DOS date and LOWORD the DOS time, the order the call takes them in.
    if (DosDateTimeToFileTime(HIWORD(question.dosTime), LOWORD(question.dosTime), &stored) &&
        FileTimeToSystemTime(&stored, &time)) {
        setDateLabel(dialog, 107, time);
    }
    // Any non-zero new size is shown, even over a folder.
    if (!(isFolder && question.newSize == 0)) setSizeLabel(dialog, 105, question.newSize);
}

void destroyIcons(HWND dialog) {
    // Reads the icon back from both icon controls and destroys it; a control without one gives
    // null.
    for (int id = 102; id <= 103; id++) {
        const HICON icon =
            reinterpret_cast<HICON>(SendDlgItemMessageA(dialog, id, STM_GETICON, 0, 0));
        if (icon != nullptr) DestroyIcon(icon);
    }
}

INT_PTR CALLBACK replaceProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // Every message goes to dialogHook first, with the template's name.
    dialogHook(dialog, message, "REPLACEFILEDLG");
    if (message == WM_INITDIALOG) {
        // lParam points at the question on runReplaceDialog's stack, which lives while the modal
        // dialog runs.
        initialiseReplace(dialog, *reinterpret_cast<const ReplaceQuestion*>(lParam));
        return TRUE;
    }
    if (message != WM_COMMAND) return FALSE;
    ReplaceAnswer answer;
    // Only these button ids end the dialog; any other command returns FALSE to the default
    // handling.
    switch (LOWORD(wParam)) {
        case 108:
            answer = ReplaceAnswer::Yes;
            break;
        case 109:
            answer = ReplaceAnswer::No;
            break;
        case 111:
            answer = ReplaceAnswer::YesToAll;
            break;
        case 110:
            answer = ReplaceAnswer::Rename;
            break;
        case 112:
            answer = ReplaceAnswer::NoToAll;
            break;
        case 113:
        case IDCANCEL:
            answer = ReplaceAnswer::Cancel;
            break;
        default:
            return FALSE;
    }
    destroyIcons(dialog);
    // Ended with the answer plus one, because DialogBoxParamA returns 0 and -1 on its own
    // failures; runReplaceDialog subtracts it again.
    EndDialog(dialog, static_cast<INT_PTR>(answer) + 1);
    return TRUE;
}

// OK reads the answer field into the caller's buffer and ends with 1; Cancel ends with 0.
INT_PTR endWithAnswer(HWND dialog, int command, int field, char* out, int capacity) {
    if (command == IDOK) {
        // Emptied first, so the caller's buffer holds a terminated string even when reading the
        // field fails.
        out[0] = 0;
        GetDlgItemTextA(dialog, field, out, capacity);
        EndDialog(dialog, 1);
        return TRUE;
    }
    if (command == IDCANCEL) {
        EndDialog(dialog, 0);
        return TRUE;
    }
    return FALSE;
}

// The rename dialog edits the caller's name, a full path of up to 1023 characters.
INT_PTR CALLBACK renameProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    dialogHook(dialog, message, "RENAMEDLG");
    if (message == WM_INITDIALOG) {
        // The caller's buffer is kept in the window, because WM_COMMAND carries no pointer to it.
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        const char* name = reinterpret_cast<const char*>(lParam);
        SetDlgItemTextA(dialog, 101, name);
        const HWND edit = GetDlgItem(dialog, 102);
        // 1023 characters plus the terminator fill the 1024 bytes that endWithAnswer reads into on
        // OK.
        SendMessageA(edit, EM_LIMITTEXT, 1023, 0);
        SetWindowTextA(edit, name);
        // The new name can be typed at once: the focus is in its field, the text selected.
        SetFocus(edit);
        SendMessageA(edit, EM_SETSEL, 0, -1);
        // FALSE, because the focus was set here; TRUE would let the dialog move it to its first
        // control.
        return FALSE;
    }
    if (message != WM_COMMAND) return FALSE;
    return endWithAnswer(dialog, LOWORD(wParam), 102,
                         reinterpret_cast<char*>(GetWindowLongPtrA(dialog, DWLP_USER)), 1024);
}

struct LicenseContent {
    const char* caption;
    const char* text;
    HBITMAP picture;
    InfoView* view;
};

INT_PTR CALLBACK licenseProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    dialogHook(dialog, message, "LICENSEDLG");
    if (message == WM_INITDIALOG) {
        const LicenseContent& content = *reinterpret_cast<const LicenseContent*>(lParam);
        if (content.picture != nullptr) {
            SendDlgItemMessageA(dialog, 102, STM_SETIMAGE, IMAGE_BITMAP,
                                reinterpret_cast<LPARAM>(content.picture));
        }
        const HWND text = GetDlgItem(dialog, 101);
        // Lets control 101 hold up to 65536 characters, above the rich edit control's default
        // limit.
        SendMessageA(text, EM_EXLIMITTEXT, 0, 65536);
        // The text's background takes the button face colour of the dialog around it.
        SendMessageA(text, EM_SETBKGNDCOLOR, 0, GetSysColor(COLOR_BTNFACE));
        // An empty caption keeps the title from the template.
        if (content.caption[0] != 0) SetWindowTextA(dialog, content.caption);
        // The caller's view shows the text over control 101, by the browser or as plain text in
        // the control itself.
        content.view->Show(GetModuleHandleA(nullptr), text, content.text);
        // The focus on Accept: in the text it would select all of it.
        SetFocus(GetDlgItem(dialog, IDOK));
        return FALSE;
    }
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        // 1 for Accept, and 0 for Cancel or closing the window.
        EndDialog(dialog, LOWORD(wParam) == IDOK ? 1 : 0);
        return TRUE;
    }
    return FALSE;
}

struct PasswordRequest {
    const char* fileName;
    char* password;
};

INT_PTR CALLBACK passwordProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    dialogHook(dialog, message, "GETPASSWORD1");
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        const PasswordRequest& request = *reinterpret_cast<const PasswordRequest*>(lParam);
        SetDlgItemTextA(dialog, 102, request.fileName);
        // 127 characters plus the terminator fit the 128 bytes read into the caller's buffer on
        // OK.
        SendDlgItemMessageA(dialog, 101, EM_LIMITTEXT, 127, 0);
        // TRUE lets the dialog put the focus on its first control itself.
        return TRUE;
    }
    if (message != WM_COMMAND) return FALSE;
    const auto* request =
        reinterpret_cast<const PasswordRequest*>(GetWindowLongPtrA(dialog, DWLP_USER));
    return endWithAnswer(dialog, LOWORD(wParam), 101, request->password, 128);
}

}  // namespace

ReplaceAnswer runReplaceDialog(HWND owner, const char* name, uint64_t newSize, uint32_t dosTime) {
    ReplaceQuestion question = {name, newSize, dosTime};
    const INT_PTR result = DialogBoxParamA(GetModuleHandleA(nullptr), "REPLACEFILEDLG", owner,
                                           replaceProcedure, reinterpret_cast<LPARAM>(&question));
    // Any result outside the six answers' range counts as No, including 0 and -1 from a dialog
    // that failed.
    if (result < 1 || result > 6) return ReplaceAnswer::No;
    return static_cast<ReplaceAnswer>(result - 1);
}

bool runRenameDialog(HWND owner, char* name) {
    // True only for OK; the name buffer is rewritten only then, and Cancel leaves it as passed.
    return DialogBoxParamA(GetModuleHandleA(nullptr), "RENAMEDLG", owner, renameProcedure,
                           reinterpret_cast<LPARAM>(name)) == 1;
}

bool runLicenseDialog(HWND owner, const char* caption, const char* text, HBITMAP picture,
                      InfoView& view) {
    LicenseContent content = {caption, text, picture, &view};
    // True only when Accept ended the dialog; Cancel, closing and failure all give false.
    return DialogBoxParamA(GetModuleHandleA(nullptr), "LICENSEDLG", owner, licenseProcedure,
                           reinterpret_cast<LPARAM>(&content)) == 1;
}

INT_PTR runPasswordDialog(HWND owner, const char* fileName, char* password) {
    PasswordRequest request = {fileName, password};
    // The raw result: 1 after OK with the password copied, 0 for Cancel, or the dialog's own
    // failure value.
    return DialogBoxParamA(GetModuleHandleA(nullptr), "GETPASSWORD1", owner, passwordProcedure,
                           reinterpret_cast<LPARAM>(&request));
}
