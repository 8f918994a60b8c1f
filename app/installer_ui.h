// What the installation needs from its user interface: the log, the progress, the
// prompts. The dialogs implement it on Windows; a headless implementation serves
// silent runs without a window, the native build and the tests.
#pragma once

#include <stdint.h>

class InstallerUi {
public:
    // Logs "Extrahuji %s" (or "Vynechávám %s"), lets the window run; false once a stop
    // was requested.
    virtual bool announceFile(const char* name, bool skipping) = 0;
    virtual void reportProgress(uint64_t total, uint64_t done) = 0;
    // One log line, normal or error.
    virtual void appendLog(const char* text, bool isError) = 0;
    virtual void pumpOneMessage() = 0;
    // An existing file is in the way: 'Y' overwrite, 'N' keep it, 'R' use the new name
    // now in `name` (1024 bytes), 'C' cancel the run.
    virtual char askReplace(char* name, uint64_t newSize, uint32_t dosTime) = 0;
    // Fills `password` (128 bytes); false when none is given.
    virtual bool askPassword(char* password, const char* archiveName) = 0;
    // A write failed: true to try again.
    virtual bool askRetryWrite(const char* name) = 0;
    // A fatal error ends the run: show the log until the user closes it.
    virtual void finishAfterFatalError() = 0;

protected:
    ~InstallerUi() = default;
};

void SetInstallerUi(InstallerUi* ui);
InstallerUi& Ui();
