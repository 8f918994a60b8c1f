// The installer's window: the start dialog with the destination, the information area that
// becomes the log, the progress bar, Install, Cancel and Browse. The order of the
// installation is app/install_flow's; this class draws it and answers for the user.
#pragma once

#include <windows.h>

#include "app/installer_ui.h"
#include "ui/pending_log.h"

class InfoView;

class StartDialog : public InstallerUi {
public:
    // Prepares the libraries and pictures the dialog needs, runs it as a modal dialog whose
    // commands drive `flow` and returns when it has ended.
    void runStartDialog(InstallFlow& flow) override;

    bool announceFile(const char* name, bool skipping) override;
    void reportProgress(uint64_t total, uint64_t done) override;
    ReplaceAnswer askReplace(const char* name, uint64_t newSize, uint32_t dosTime) override;
    bool askNewName(char* name) override;
    bool askPassword(char* password, const char* archiveName) override;
    void appendLog(const char* text, bool isError) override;
    void pumpOneMessage() override;
    bool askRetryWrite(const char* name) override;
    void finishAfterFatalError(bool scriptRead) override;
    bool logShown() override { return logStarted; }
    void setCaption(const char* text) override;
    void setDestination(const char* text) override;
    void addDestinationChoice(const char* text) override;
    void getDestination(char* out, int capacity) override;
    void lockDestination(bool browseToo) override;
    void showInformation(const char* text) override;
    bool runLicense(const char* caption, const char* text, bool tempMode) override;
    bool askYesNo(const char* question, const char* caption) override;
    void showWarning(const char* text) override;
    void showMessage(const char* text, const char* caption) override;
    void offerClose() override;
    void setInstalling(bool installing) override;
    bool hideWindow() override;
    void showWindow() override;
    void releaseResources() override;

private:
    static INT_PTR CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // The answer to WM_INITDIALOG: FALSE when it has set the focus itself.
    BOOL initialise();
    void replaceInformationControl();
    void browse();
    void endWith(int result);
    void insertIntoLog(const char* text, bool isError);
    // The waiting lines go into the log: now, or when they are due.
    void flushLog();
    void flushLogIfDue();

    InstallFlow* flow = nullptr;
    HINSTANCE instance = nullptr;
    HWND window = nullptr;    // the dialog while it exists
    bool ended = false;       // EndDialog was called
    bool logStarted = false;  // the information area shows the log
    PendingLog pendingLog;
    HWND progressBar = nullptr;
    int shownPercent = -1;  // the bar's position as last set
    DWORD lastPump = 0;     // when the message queue was last looked at
    HICON programIcon = nullptr;
    HBITMAP titleBitmap = nullptr;
    // The information area's view and the licence dialog's, from the start of the dialog
    // until releaseResources.
    InfoView* startView = nullptr;
    InfoView* licenseView = nullptr;
    HMODULE richEdit = nullptr;
    HMODULE richEdit20 = nullptr;
};
