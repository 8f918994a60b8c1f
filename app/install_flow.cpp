// The installation flow: which passes of the script run when, the destination, the
// extraction and the outcome.
#include "app/install_flow.h"

#include "app/command_line.h"
#include "app/install_script.h"
#include "app/installer_ui.h"
#include "app/log_file.h"
#include "app/run_hooks.h"
#include "app/run_state.h"
#include "app/setup_actions.h"
#include "app/temp_folder.h"
#include "base/error_report.h"
#include "base/file_system.h"
#include "base/memory.h"
#include "base/os.h"
#include "base/strings.h"
#include "base/ui_text.h"
#include "extract/extractor.h"

namespace {

// The extraction's callbacks: the user interface answers, the run records what the answers
// mean. A stop request ends the extraction before the next file.
class RunCallbacks : public ExtractCallbacks {
public:
    RunCallbacks(RunState& state, InstallerUi& userInterface) : run(state), ui(userInterface) {}

    bool announceFile(const char* name, bool skipping) override {
        return ui.announceFile(name, skipping) && run.sessionState == SessionState::Running;
    }
    void reportProgress(uint64_t total, uint64_t done) override { ui.reportProgress(total, done); }
    ReplaceAnswer askReplace(const char* name, uint64_t newSize, uint32_t dosTime) override {
        const ReplaceAnswer answer = ui.askReplace(name, newSize, dosTime);
        if (answer == ReplaceAnswer::Cancel) run.sessionState = SessionState::CancelRequested;
        return answer;
    }
    bool askNewName(char* name) override { return ui.askNewName(name); }
    // One password serves the whole run. Cancelling the question cancels the run; the log
    // names the file that could not be extracted (as a plain line: the user chose to stop,
    // there is no error to sum up).
    bool askPassword(char* password, const char* fileName) override {
        if (run.password[0] == 0 && !ui.askPassword(run.password, fileName)) {
            password[0] = 0;
            logMessage(uiText(MsgNoPassword), fileName);
            setExitCode(ExitCode::UserBreak);
            run.sessionState = SessionState::CancelRequested;
            return false;
        }
        CopyBounded(password, run.password, sizeof run.password);
        return password[0] != 0;
    }

private:
    RunState& run;
    InstallerUi& ui;
};

}  // namespace

void InstallFlow::runPass(ScriptPass pass) {
    if (run.scriptLength <= 0 || run.scriptText == nullptr) return;
    InstallScript* script = new InstallScript(run, ui, actions);
    script->runPass(run.scriptText, pass);
    delete script;
}

// The licence step: true when there is no licence text or the user accepts it.
bool InstallFlow::licenceAccepted() {
    runPass(ScriptPass::License);
    if (run.licenseText == nullptr) return true;
    const bool accepted = ui.runLicense(run.licenseCaption, run.licenseText, run.tempMode);
    MemFree(run.licenseText);
    run.licenseText = nullptr;
    return accepted;
}

// A message box of the start dialog; the log file keeps its text on one line.
void InstallFlow::warn(const char* text) {
    char line[1024];
    CopyBounded(line, text, sizeof line);
    for (char* c = line; *c != 0; c++) {
        if (*c == '\n') *c = ' ';
    }
    writeLogLine(line);
    ui.showWarning(text);
}

// The destination of the /d switch takes the place of the current folder and of the
// script's Path; a TempMode folder, chosen later, still replaces it.
void InstallFlow::applyDestinationSwitch() {
    if (run.destinationSwitch[0] != 0) ui.setDestination(run.destinationSwitch);
}

DialogEnd InstallFlow::summary() {
    if (run.errorCount == 0) return DialogEnd::Accepted;
    run.closeState = true;
    ui.offerClose();
    const Msg text = gErrors.exitCode == ExitCode::CreateError ? MsgCreateSummary
                     : gErrors.exitCode == ExitCode::CrcError  ? MsgDamagedSummary
                                                               : MsgErrorsSummary;
    warn(uiText(text));
    return DialogEnd::StaysOpen;
}

void beginRun(RunState& run, const char* commandLine) {
    CommandLineResult parsed;
    parseCommandLine(commandLine, &parsed);
    CopyString(run.commandTail, parsed.commandTail);
    if (parsed.silent) {
        run.silentMode = 1;
        run.silentFromCommandLine = true;
    }
    run.helpRequested = parsed.help;
    // Relative names are taken from the folder the installer was started in.
    if (parsed.destination[0] != 0 &&
        !os::FullPath(parsed.destination, run.destinationSwitch, kNameSize)) {
        CopyString(run.destinationSwitch, parsed.destination);
    }
    if (parsed.logFile[0] != 0 && !parsed.help) {
        char name[kNameSize];
        if (!os::FullPath(parsed.logFile, name, kNameSize)) CopyString(name, parsed.logFile);
        if (!openLogFile(name)) CopyString(run.failedLogFile, name);
    }
    if (!os::ModuleFileName(run.programPath, sizeof run.programPath)) run.programPath[0] = 0;
    os::SetEnvironment("sfxname", run.programPath);
}

StartAction InstallFlow::initialiseStartDialog() {
    char folder[kNameSize];
    if (!os::GetCurrentDirectory(folder, kNameSize)) folder[0] = 0;
    ui.setDestination(folder);
    applyDestinationSwitch();
    readArchiveComment(run.programPath, run);
    runPass(ScriptPass::Prepare);
    if (!ui.logShown() && run.silentMode == 0) {
        // Texts 150 to 155, when the messages block supplies them.
        char text[kNameSize] = "";
        for (uint32_t number = 150; number <= 155; number++) {
            AppendBounded(text, " ", sizeof text);
            AppendBounded(text, uiText(number), sizeof text);
        }
        ui.showInformation(text);
    }
    if (run.scriptLength > 0) {
        runPass(ScriptPass::Dialog);
        applyDestinationSwitch();
        if (run.infoText != nullptr && run.silentMode == 0) {
            ui.showInformation(run.infoText);
            MemFree(run.infoText);
            run.infoText = nullptr;
            run.infoTextCapacity = 0;
        }
        if (run.silentMode != 1 && !licenceAccepted()) {
            run.sessionState = SessionState::CancelRequested;
            return StartAction::Close;
        }
        runPass(ScriptPass::TempFolder);
    }
    if (run.silentMode == 2) ui.lockDestination(false);
    if (run.tempMode) ui.lockDestination(true);
    if (run.fatalStop) ui.offerClose();
    if (run.sessionState != SessionState::Running) return StartAction::Close;
    if (run.silentMode == 0) return StartAction::Wait;
    return run.silentMode == 1 ? StartAction::InstallNow : StartAction::InstallShown;
}

DialogEnd InstallFlow::installPressed() {
    char destination[kNameSize];
    ui.getDestination(destination, kNameSize);
    if (run.closeState) {
        if (run.fatalStop) run.sessionState = SessionState::Finished;
        return DialogEnd::Accepted;
    }
    if (run.fatalStop) {
        run.sessionState = SessionState::Finished;
        return summary();
    }
    if (run.errorCount == 0) ui.showInformation("");

    // The temporary folder counts as this run's own only when this run creates it: made in
    // one call, under the next number when the chosen name exists by now (a link planted
    // there is never entered).
    const bool isTempFolder =
        run.tempMode && run.tempFolder[0] != 0 && CompareExact(destination, run.tempFolder) == 0;
    bool made = true;
    if (isTempFolder) {
        MakePath(destination, nullptr, true);
        made = createTempFolder(&run.tempFolderNumber, destination, &run.tempFolderHold);
        CopyString(run.tempFolder, destination);
        ui.setDestination(destination);
    } else {
        MakePath(destination, nullptr, false);
    }
    if (!made || !os::SetCurrentDirectory(destination)) {
        if (isTempFolder) os::ReleaseHeldFolder(destination, &run.tempFolderHold, made);
        char message[kNameSize];
        FormatText(message, "\"%s\"\n%s", destination, uiText(MsgFolderUnavailable));
        setExitCode(ExitCode::Warning);
        warn(message);
        run.errorCount++;
        return DialogEnd::Rejected;
    }
    if (isTempFolder) {
        if (!os::GetCurrentDirectory(run.createdTempFolder, kNameSize)) {
            CopyString(run.createdTempFolder, destination);
        }
        // From here on nothing is changed by name while the name leads elsewhere.
        guardTempFolder();
    }
    if (run.failedLogFile[0] != 0) logMessage(uiText(MsgLogFileFailed), run.failedLogFile);
    storeSavedPath(run, destination);
    run.extracting = true;
    ui.setInstalling(true);
    runPass(ScriptPass::Presetup);
    runPass(ScriptPass::Delete);
    RunCallbacks callbacks(run, ui);
    extractAll(run.programPath, callbacks, run.replace);
    runPass(ScriptPass::Shortcut);
    ui.setInstalling(false);
    run.extracting = false;
    return summary();
}

DialogEnd InstallFlow::cancelPressed() {
    if (run.extracting) run.sessionState = SessionState::CancelRequested;
    if (!run.extracting || run.errorCount == 0) {
        run.sessionState = SessionState::Finished;
        return DialogEnd::Rejected;
    }
    return DialogEnd::StaysOpen;
}

void finishAfterFatalError(RunState& run, InstallerUi& ui) {
    run.closeState = true;
    run.extracting = false;
    run.fatalStop = true;
    ui.finishAfterFatalError(run.scriptLength > 0);
    if (run.tempMode) removeTempFolder(run);
}

int InstallFlow::endRun() {
    // The Setup program starts from the temporary folder only while it is still the one
    // this run made.
    if (run.sessionState == SessionState::Running && run.errorCount == 0 &&
        (run.createdTempFolder[0] == 0 || tempFolderIntact(run))) {
        runPass(ScriptPass::Setup);
    }
    // Only now: a Setup document may have been opened through OLE, which the dialogs'
    // information views keep initialised.
    ui.releaseResources();
    if (run.tempMode) removeTempFolder(run);
    for (char& c : run.password) c = 0;
    MemFree(run.scriptText);
    MemFree(run.infoText);
    MemFree(run.licenseText);
    run.scriptText = run.infoText = run.licenseText = nullptr;
    run.scriptLength = 0;
    if (gErrors.exitCode == ExitCode::Success && run.sessionState != SessionState::Running) {
        setExitCode(ExitCode::UserBreak);
    }
    // The log file that was asked for and not written: the run went through with a warning.
    if (run.failedLogFile[0] != 0) setExitCode(ExitCode::Warning);
    run.sessionState = SessionState::Finished;
    closeLogFile(static_cast<int>(gErrors.exitCode));
    return static_cast<int>(gErrors.exitCode);
}

void showSwitchHelp(InstallerUi& ui) {
    char text[2048] = "";
    for (uint32_t number = MsgSwitchSilent; number <= MsgSwitchHelp; number++) {
        AppendBounded(text, uiText(number), sizeof text);
        AppendBounded(text, "\n", sizeof text);
    }
    AppendBounded(text, "\n", sizeof text);
    AppendBounded(text, uiText(MsgExitCodesHeading), sizeof text);
    for (const uint8_t code : kExitCodes) {
        char line[300];
        FormatText(line, "\n%d\t%s", code, exitCodeMeaning(code));
        AppendBounded(text, line, sizeof text);
    }
    ui.showMessage(text, uiText(MsgSwitchesCaption));
}
