// The user interface without a window: log lines to the debug output, the safe
// answer to every prompt.
#pragma once

#include "app/installer_ui.h"

class HeadlessUi : public InstallerUi {
public:
    bool announceFile(const char* name, bool skipping) override;
    void reportProgress(uint64_t total, uint64_t done) override;
    void appendLog(const char* text, bool isError) override;
    void pumpOneMessage() override {}
    char askReplace(char* name, uint64_t newSize, uint32_t dosTime) override;
    bool askPassword(char* password, const char* archiveName) override;
    bool askRetryWrite(const char* name) override;
    void finishAfterFatalError() override;

    int lastPercent = -1;
};

// The percentage of the progress bar: from the low 32 bits, both shifted down by 8
// once done exceeds 1,000,000.
int ProgressPercent(uint64_t total, uint64_t done);
