#include "ui/headless_ui.h"

#include "app/install_flow.h"
#include "app/run_hooks.h"
#include "base/os.h"
#include "base/strings.h"
#include "base/ui_text.h"
#include "ui/progress_percent.h"

bool HeadlessUi::announceFile(const char* name, bool skipping) {
    logMessage(uiText(skipping ? MsgSkipping : MsgExtracting), name);
    return true;
}

void HeadlessUi::reportProgress(uint64_t total, uint64_t done) {
    lastPercent = progressPercent(total, done);
}

void HeadlessUi::appendLog(const char* text, bool isError) {
    char line[1100];
    FormatText(line, isError ? "! %s\n" : "%s\n", text);
    os::DebugOutput(line);
}

// Nobody can answer: the existing file stays, and the log says it was skipped.
ReplaceAnswer HeadlessUi::askReplace(const char* name, uint64_t /*newSize*/, uint32_t /*dosTime*/) {
    logMessage(uiText(MsgSkipping), name);
    return ReplaceAnswer::No;
}

bool HeadlessUi::askNewName(char* /*name*/) { return false; }

// Nobody can give one: no password, which ends the extraction at the encrypted file
// without cancelling the run.
bool HeadlessUi::askPassword(char* password, const char* /*archiveName*/) {
    password[0] = 0;
    return true;
}

bool HeadlessUi::askRetryWrite(const char* /*name*/) { return false; }

void HeadlessUi::runStartDialog(InstallFlow& flow) {
    if (flow.initialiseStartDialog() == StartAction::Close) return;
    // Nobody can edit the destination or press Cancel: Install is pressed at once, and
    // Close after a summary.
    if (flow.installPressed() == DialogEnd::StaysOpen) flow.installPressed();
}

void HeadlessUi::setDestination(const char* text) {
    CopyBounded(destination, text, sizeof destination);
}

void HeadlessUi::getDestination(char* out, int capacity) {
    CopyBounded(out, destination, static_cast<size_t>(capacity));
}

bool HeadlessUi::runLicense(const char* /*caption*/, const char* /*text*/, bool /*tempMode*/) {
    logMessage("The licence cannot be shown without a window: declined");
    return false;
}

bool HeadlessUi::askYesNo(const char* question, const char* /*caption*/) {
    logMessage("%s: No", question);
    return false;
}

void HeadlessUi::showWarning(const char* text) { logMessage("%s", text); }

void HeadlessUi::showMessage(const char* text, const char* caption) {
    os::DebugOutput(caption);
    os::DebugOutput("\n");
    os::DebugOutput(text);
    os::DebugOutput("\n");
}
