// The start dialog on Windows: its template STARTDLG, the rich edit log, the progress bar,
// the folder browser, and the message pump that keeps it alive during the installation.
#include "ui/start_dialog_win32.h"

#include <commctrl.h>
#include <richedit.h>
#include <shlobj.h>

#include "app/install_flow.h"
#include "app/run_hooks.h"
#include "base/os.h"
#include "base/strings.h"
#include "base/ui_text.h"
#include "ui/dialog_hook.h"
#include "ui/info_view_win32.h"
#include "ui/log_line_format.h"
#include "ui/progress_percent.h"
#include "ui/prompt_dialogs_win32.h"
#include "ui/system_library_win32.h"

namespace {

constexpr int kDestinationField = 101;
constexpr int kBrowseButton = 102;
constexpr int kInformationArea = 103;
constexpr int kProgressBar = 104;
constexpr int kTitlePicture = 105;
constexpr int kIconId = 100;
constexpr int kBitmapId = 101;
constexpr DWORD kLogTextLimit = 4194304;
// Beyond any text the log holds: the caret goes to the end.
constexpr LPARAM kEndOfText = 100000000;
// Each look at the message queue is a call into the window system (a round trip to the
// server under Wine, where it cost more than writing a small file): the queue is looked at
// once in this many milliseconds, which keeps the window just as responsive.
constexpr DWORD kPumpInterval = 10;

// Path completion in the destination's edit part, from the shell's library when the
// process has it loaded already (it is never loaded for this).
void attachAutoComplete(HWND control) {
    using AutoComplete = HRESULT(WINAPI*)(HWND, DWORD);
    static AutoComplete autoComplete = nullptr;
    if (os::NtVersion() < 5) return;
    if (autoComplete == nullptr) {
        const HMODULE shell = GetModuleHandleA("shlwapi.dll");
        if (shell == nullptr) return;
        autoComplete = reinterpret_cast<AutoComplete>(
            reinterpret_cast<void*>(GetProcAddress(shell, "SHAutoComplete")));
        if (autoComplete == nullptr) return;
    }
    char className[16];
    if (GetClassNameA(control, className, sizeof className) == 0 ||
        lstrcmpiA(className, "EDIT") != 0) {
        control = FindWindowExA(control, nullptr, "EDIT", nullptr);
        if (control == nullptr) return;
    }
    constexpr DWORD kFileSystemOnly = 0x00000001;  // SHACF_FILESYS_ONLY
    autoComplete(control, kFileSystemOnly);
}

// The folder browser: the chosen folder into `path` (1024 bytes); false when none.
bool browseForFolder(HWND owner, const char* title, char* path) {
    IMalloc* allocator;
    if (SHGetMalloc(&allocator) != NOERROR) return false;
    // The new dialog style needs OLE on this thread.
    const bool oleStarted = SUCCEEDED(OleInitialize(nullptr));
    char displayName[MAX_PATH];
    BROWSEINFOA info = {};
    info.hwndOwner = owner;
    info.pszDisplayName = displayName;
    info.lpszTitle = title;
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    bool chosen = false;
    if (LPITEMIDLIST items = SHBrowseForFolderA(&info)) {
        char folder[MAX_PATH];
        chosen = SHGetPathFromIDListA(items, folder) != FALSE;
        if (chosen) CopyBounded(path, folder, 1024);
        allocator->Free(items);
    }
    if (oleStarted) OleUninitialize();
    allocator->Release();
    return chosen;
}

// A message box over the dialog. The key that closed it must not also act on the dialog
// behind it (seen with a dialog that was hidden when the box opened): what is left of
// it in the queue is dropped.
int askBox(HWND owner, const char* text, const char* caption, UINT style) {
    const int answer = MessageBoxA(owner, text, caption, style);
    MSG key;
    while (PeekMessageA(&key, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
    }
    return answer;
}

void initialiseCommonControls() {
    InitCommonControls();
    using InitEx = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
    const HMODULE controls = GetModuleHandleA("COMCTL32.DLL");
    if (controls == nullptr) return;
    const auto initEx = reinterpret_cast<InitEx>(
        reinterpret_cast<void*>(GetProcAddress(controls, "InitCommonControlsEx")));
    if (initEx == nullptr) return;
    INITCOMMONCONTROLSEX classes = {sizeof classes, 0x7FF};
    initEx(&classes);
}

}  // namespace

void StartDialog::runStartDialog(InstallFlow& installFlow) {
    flow = &installFlow;
    instance = GetModuleHandleA(nullptr);
    programIcon = LoadIconA(instance, MAKEINTRESOURCEA(kIconId));
    titleBitmap = LoadBitmapA(instance, MAKEINTRESOURCEA(kBitmapId));
    richEdit = loadSystemLibrary("riched32.dll");
    richEdit20 = loadSystemLibrary("riched20.dll");
    initialiseCommonControls();
    startView = new InfoView;
    licenseView = new InfoView;
    DialogBoxParamA(instance, "STARTDLG", nullptr, procedure, reinterpret_cast<LPARAM>(this));
    window = nullptr;
}

// The views live on after the dialog until the Setup pass has run: OLE, which the first
// of them to show a text started, stays initialised for the documents Setup opens.
void StartDialog::releaseResources() {
    delete startView;
    delete licenseView;
    startView = licenseView = nullptr;
    if (richEdit20 != nullptr) FreeLibrary(richEdit20);
    if (richEdit != nullptr) FreeLibrary(richEdit);
    richEdit = richEdit20 = nullptr;
    if (titleBitmap != nullptr) DeleteObject(titleBitmap);
    titleBitmap = nullptr;
}

INT_PTR CALLBACK StartDialog::procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    dialogHook(hwnd, message, "STARTDLG");
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrA(hwnd, DWLP_USER, lParam);
        StartDialog* self = reinterpret_cast<StartDialog*>(lParam);
        self->window = hwnd;
        return self->initialise();
    }
    StartDialog* self = reinterpret_cast<StartDialog*>(GetWindowLongPtrA(hwnd, DWLP_USER));
    if (self == nullptr || message != WM_COMMAND) return FALSE;
    switch (LOWORD(wParam)) {
        case IDOK: {
            // The installation and its summary run inside: their last lines go in before
            // the dialog waits for the user again (not when it ends unseen).
            const DialogEnd end = self->flow->installPressed();
            if (end == DialogEnd::StaysOpen) {
                self->flushLog();
            } else {
                self->endWith(end == DialogEnd::Accepted ? 1 : 0);
            }
            return TRUE;
        }
        case IDCANCEL:
            if (self->flow->cancelPressed() == DialogEnd::Rejected) self->endWith(0);
            return TRUE;
        case kBrowseButton:
            self->browse();
            return TRUE;
    }
    return FALSE;
}

void StartDialog::endWith(int result) {
    ended = true;
    EndDialog(window, result);
}

BOOL StartDialog::initialise() {
    progressBar = GetDlgItem(window, kProgressBar);
    if (programIcon != nullptr) {
        SendMessageA(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(programIcon));
    }
    if (titleBitmap != nullptr) {
        SendDlgItemMessageA(window, kTitlePicture, STM_SETIMAGE, IMAGE_BITMAP,
                            reinterpret_cast<LPARAM>(titleBitmap));
    }
    replaceInformationControl();
    attachAutoComplete(GetDlgItem(window, kDestinationField));
    switch (flow->initialiseStartDialog()) {
        case StartAction::Wait:
            break;
        case StartAction::InstallNow:
            // The whole installation runs before the dialog is ever shown. When it stays
            // for its log, Close has the focus: the dialog's first control would get it
            // with all of its text selected.
            SendMessageA(window, WM_COMMAND, IDOK, 0);
            SendMessageA(window, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(window, IDOK)),
                         TRUE);
            return FALSE;
        case StartAction::InstallShown:
            // Shown first: a modal dialog would otherwise appear only once its queue is
            // empty, which the posted command keeps it from being until the end.
            ShowWindow(window, SW_SHOWNORMAL);
            UpdateWindow(window);
            PostMessageA(window, WM_COMMAND, IDOK, 0);
            break;
        case StartAction::Close:
            endWith(1);
            break;
    }
    if (!ended) flushLog();
    return TRUE;
}

// The template's plain edit control becomes a rich edit control of the same place, so
// that error lines can be bold and red; without rich edit the plain one stays.
void StartDialog::replaceInformationControl() {
    const HWND plain = GetDlgItem(window, kInformationArea);
    RECT rect;
    GetWindowRect(plain, &rect);
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&rect), 2);
    const HWND rich = CreateWindowExA(
        0, "RichEdit", "",
        WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | ES_MULTILINE |
            ES_AUTOVSCROLL | ES_READONLY,
        rect.left, rect.top, rect.right - rect.left + 1, rect.bottom - rect.top + 1, window,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(kInformationArea)), instance, nullptr);
    if (rich == nullptr) return;
    SetWindowPos(rich, plain, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
    DestroyWindow(plain);
    SendMessageA(rich, WM_SETFONT, SendMessageA(window, WM_GETFONT, 0, 0), 0);
    SendMessageA(rich, EM_EXLIMITTEXT, 0, kLogTextLimit);
}

void StartDialog::browse() {
    char folder[1024];
    if (browseForFolder(window, uiText(MsgBrowseTitle), folder)) {
        SetDlgItemTextA(window, kDestinationField, folder);
    }
}

bool StartDialog::announceFile(const char* name, bool skipping) {
    logMessage(uiText(skipping ? MsgSkipping : MsgExtracting), name);
    pumpOneMessage();
    return true;
}

void StartDialog::reportProgress(uint64_t total, uint64_t done) {
    const int percent = progressPercent(total, done);
    if (percent != shownPercent) {
        shownPercent = percent;
        SendMessageA(progressBar, PBM_SETPOS, static_cast<WPARAM>(percent), 0);
    }
    pumpOneMessage();
}

ReplaceAnswer StartDialog::askReplace(const char* name, uint64_t newSize, uint32_t dosTime) {
    flushLog();
    return runReplaceDialog(window, name, newSize, dosTime);
}

bool StartDialog::askNewName(char* name) {
    flushLog();
    return runRenameDialog(window, name);
}

bool StartDialog::askPassword(char* password, const char* fileName) {
    flushLog();
    return runPasswordDialog(window, fileName, password) != 0;
}

void StartDialog::appendLog(const char* text, bool isError) {
    if (window == nullptr) return;
    if (!logStarted) {
        startView->Hide();
        const HWND log = GetDlgItem(window, kInformationArea);
        ShowWindow(log, SW_SHOW);
        SetWindowTextA(log, "");
        logStarted = true;
    }
    if (!isError) {
        if (!pendingLog.add(text)) {
            flushLog();
            if (!pendingLog.add(text)) insertIntoLog(text, false);
        }
        flushLogIfDue();
        return;
    }
    flushLog();
    insertIntoLog(text, true);
}

// Text at the end of the log: an error line (bold and red, the line break after it in the
// default format again), or lines with their breaks in the default format.
void StartDialog::insertIntoLog(const char* text, bool isError) {
    const HWND log = GetDlgItem(window, kInformationArea);
    SendMessageA(log, EM_SETSEL, kEndOfText, kEndOfText);
    CHARFORMATA format = {};
    format.cbSize = sizeof format;
    SendMessageA(log, EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&format));
    format.bPitchAndFamily = 0;
    const LogLineFormat line = LogLineFormat::forLine(format.dwEffects, isError);
    format.dwMask = line.mask;
    format.dwEffects = line.effects;
    if (isError) format.crTextColor = line.color;
    SendMessageA(log, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
    SendMessageA(log, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text));
    if (!isError) return;
    SendMessageA(log, EM_SETSEL, kEndOfText, kEndOfText);
    const LogLineFormat after = LogLineFormat::afterError(format.dwEffects);
    format.dwMask = after.mask;
    format.dwEffects = after.effects;
    SendMessageA(log, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
    SendMessageA(log, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>("\r\n"));
}

void StartDialog::flushLog() {
    if (window != nullptr && !pendingLog.empty()) {
        insertIntoLog(pendingLog.take(GetTickCount()), false);
    }
}

void StartDialog::flushLogIfDue() {
    if (window != nullptr && pendingLog.due(GetTickCount(), IsWindowVisible(window) != FALSE)) {
        flushLog();
    }
}

void StartDialog::pumpOneMessage() {
    const DWORD now = GetTickCount();
    if (now - lastPump < kPumpInterval) return;
    lastPump = now;
    flushLogIfDue();
    MSG message;
    if (!PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE)) return;
    if (GetMessageA(&message, nullptr, 0, 0) <= 0) return;
    TranslateMessage(&message);
    DispatchMessageA(&message);
}

bool StartDialog::askRetryWrite(const char* name) {
    flushLog();
    char text[1024];
    FormatText(text, uiText(MsgWriteError), name);
    return askBox(window, text, uiText(MsgErrorCaption), MB_RETRYCANCEL | MB_ICONWARNING) ==
           IDRETRY;
}

void StartDialog::finishAfterFatalError(bool scriptRead) {
    if (window == nullptr) return;
    flushLog();
    offerClose();
    // A fatal stop during the installation leaves Install disabled; as Close it must work.
    EnableWindow(GetDlgItem(window, IDOK), TRUE);
    ShowWindow(window, SW_SHOWNORMAL);
    if (!scriptRead && !logStarted) SendMessageA(window, WM_COMMAND, IDOK, 0);
    // The user reads the log until Close (or Cancel) ends the dialog; nothing else runs
    // now, so the dialog's keys work too (Enter for Close, Escape). Waiting while the
    // queue is empty keeps the processor free.
    while (!ended && IsWindow(window)) {
        MSG message;
        if (!PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            WaitMessage();
        } else if (!IsDialogMessageA(window, &message)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
}

void StartDialog::setCaption(const char* text) { SetWindowTextA(window, text); }

void StartDialog::setDestination(const char* text) {
    SetDlgItemTextA(window, kDestinationField, text);
}

void StartDialog::addDestinationChoice(const char* text) {
    SendDlgItemMessageA(window, kDestinationField, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
}

void StartDialog::getDestination(char* out, int capacity) {
    out[0] = 0;
    GetDlgItemTextA(window, kDestinationField, out, capacity);
}

void StartDialog::lockDestination(bool browseToo) {
    EnableWindow(GetDlgItem(window, kDestinationField), FALSE);
    if (browseToo) EnableWindow(GetDlgItem(window, kBrowseButton), FALSE);
}

// An empty text empties the area for the log. A text of blanks alone (the built-in text
// without its translation) shows nothing either way and is not given to the browser,
// which may take seconds to start.
void StartDialog::showInformation(const char* text) {
    const HWND area = GetDlgItem(window, kInformationArea);
    if (text[0] == 0) {
        SendMessageA(area, EM_SETSEL, 0, -1);
        SendMessageA(area, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(""));
        return;
    }
    const char* p = text;
    while (*p == ' ') p++;
    if (*p == 0) return;
    startView->Show(instance, area, text);
}

bool StartDialog::runLicense(const char* caption, const char* text, bool tempMode) {
    // Systems before the NT family cannot host the browser in a temporary installation.
    if (tempMode && os::NtVersion() == 0) {
        licenseView->DisableBrowser();
    }
    return runLicenseDialog(window, caption, text, titleBitmap, *licenseView);
}

bool StartDialog::askYesNo(const char* question, const char* caption) {
    flushLog();
    return askBox(window, question, caption, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void StartDialog::showWarning(const char* text) {
    flushLog();
    askBox(window, text, uiText(MsgErrorCaption), MB_ICONWARNING);
}

void StartDialog::showMessage(const char* text, const char* caption) {
    MessageBoxA(nullptr, text, caption, MB_ICONINFORMATION);
}

void StartDialog::offerClose() { SetDlgItemTextA(window, IDOK, uiText(MsgClose)); }

// Only Cancel acts while the installation runs; afterwards Install (or Close) comes back,
// the destination stays as it is.
void StartDialog::setInstalling(bool installing) {
    if (installing) {
        SetFocus(GetDlgItem(window, kInformationArea));
        EnableWindow(GetDlgItem(window, kBrowseButton), FALSE);
        EnableWindow(GetDlgItem(window, kDestinationField), FALSE);
    }
    EnableWindow(GetDlgItem(window, IDOK), installing ? FALSE : TRUE);
}

bool StartDialog::hideWindow() {
    if (window == nullptr || !IsWindowVisible(window)) return false;
    ShowWindow(window, SW_HIDE);
    return true;
}

void StartDialog::showWindow() {
    flushLog();
    ShowWindow(window, SW_SHOW);
}
