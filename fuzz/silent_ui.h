// A user interface for fuzz targets: every prompt is refused, every display dropped.
#pragma once

#include "app/installer_ui.h"
#include "app/run_hooks.h"
#include "app/run_state.h"
#include "base/charset.h"
#include "base/strings.h"
#include "unpack/unit_allocator.h"

class SilentUi : public InstallerUi {
public:
    bool announceFile(const char*, bool) override { return true; }
    void reportProgress(uint64_t, uint64_t) override {}
    void appendLog(const char*, bool) override {}
    void pumpOneMessage() override {}
    ReplaceAnswer askReplace(const char*, uint64_t, uint32_t) override { return ReplaceAnswer::No; }
    bool askNewName(char*) override { return false; }
    bool askPassword(char*, const char*) override { return false; }
    bool askRetryWrite(const char*) override { return false; }
    void finishAfterFatalError(bool) override {}
    bool logShown() override { return false; }
    void runStartDialog(InstallFlow&) override {}
    void setCaption(const char*) override {}
    void setDestination(const char*) override {}
    void addDestinationChoice(const char*) override {}
    void getDestination(char* out, int) override { out[0] = 0; }
    void lockDestination(bool) override {}
    void showInformation(const char*) override {}
    bool runLicense(const char*, const char*, bool) override { return false; }
    bool askYesNo(const char*, const char*) override { return false; }
    void showWarning(const char*) override {}
    void showMessage(const char*, const char*) override {}
    void offerClose() override {}
    void setInstalling(bool) override {}
    bool hideWindow() override { return false; }
    void showWindow() override {}
    void releaseResources() override {}
};

// Text-model heaps of the fuzz targets: as large as the model memory of the seeds made by
// kivpack, small enough that no input maps hundreds of megabytes.
constexpr uint32_t kFuzzModelSize = 1 << 20;

// Sets up the run once per process: lead bytes, the run's hooks bound to the given user
// interface, the cap on model memory. The one run of the process.
inline RunState& startFuzzRun(InstallerUi& ui) {
    static RunState run;
    static bool started = false;
    if (started) return run;
    InitLeadBytes();
    installRunHooks(run, &ui);
    UnitAllocator::maxHeapSize = kFuzzModelSize;
    started = true;
    return run;
}
