// The user interface without a window: log lines to the debug output, the safe
// answer to every prompt (a licence is declined, a question answered No), and a start
// dialog that installs into the destination at once. The native build's interface.
#pragma once

#include "app/installer_ui.h"

class HeadlessUi : public InstallerUi {
public:
    bool announceFile(const char* name, bool skipping) override;
    void reportProgress(uint64_t total, uint64_t done) override;
    void appendLog(const char* text, bool isError) override;
    void pumpOneMessage() override {}
    ReplaceAnswer askReplace(const char* name, uint64_t newSize, uint32_t dosTime) override;
    bool askNewName(char* name) override;
    bool askPassword(char* password, const char* archiveName) override;
    bool askRetryWrite(const char* name) override;
    void finishAfterFatalError(bool /*scriptRead*/) override {}
    bool logShown() override { return false; }
    void runStartDialog(InstallFlow& flow) override;
    void setCaption(const char* /*text*/) override {}
    void setDestination(const char* text) override;
    void addDestinationChoice(const char* /*text*/) override {}
    void getDestination(char* out, int capacity) override;
    void lockDestination(bool /*browseToo*/) override {}
    void showInformation(const char* /*text*/) override {}
    bool runLicense(const char* caption, const char* text, bool tempMode) override;
    bool askYesNo(const char* question, const char* caption) override;
    void showWarning(const char* text) override;
    void showMessage(const char* text, const char* caption) override;
    void offerClose() override {}
    void setInstalling(bool /*installing*/) override {}
    bool hideWindow() override { return false; }
    void showWindow() override {}
    void releaseResources() override {}

    int lastPercent = -1;
    char destination[1024] = {};
};
