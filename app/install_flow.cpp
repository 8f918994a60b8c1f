// The installation flow: which passes of the script run when, the destination, the
// extraction and the outcome.
#include "app/install_flow.h"

#include "app/command_line.h"
#include "app/install_script.h"
#include "app/installer_ui.h"
#include "app/log_file.h"
#include "app/run_state.h"
#include "app/setup_actions.h"
#include "app/temp_folder.h"
#include "base/file_system.h"
#include "base/memory.h"
#include "base/os.h"
#include "base/strings.h"
#include "base/ui_text.h"
#include "extract/extractor.h"

namespace {

void runPass(ScriptPass pass) {
    if (gRun.scriptLength <= 0 || gRun.scriptText == nullptr) return;
    InstallScript* script = new InstallScript(DefaultScriptActions());
    script->runPass(gRun.scriptText, pass);
    delete script;
}

// The licence step: true when there is no licence text or the user accepts it.
bool licenceAccepted() {
    runPass(ScriptPass::License);
    if (gRun.licenseText == nullptr) return true;
    const bool accepted = Ui().runLicense(gRun.licenseCaption, gRun.licenseText);
    MemFree(gRun.licenseText);
    gRun.licenseText = nullptr;
    return accepted;
}

// A message box of the start dialog; the log file keeps its text on one line.
void warn(const char* text) {
    char line[1024];
    CopyBounded(line, text, sizeof line);
    for (char* c = line; *c != 0; c++) {
        if (*c == '\n') *c = ' ';
    }
    writeLogLine(line);
    Ui().showWarning(text);
}

// The destination of the /d switch takes the place of the current folder and of the
// script's Path; a TempMode folder, chosen later, still replaces it.
void applyDestinationSwitch() {
    if (gRun.destinationSwitch[0] != 0) Ui().setDestination(gRun.destinationSwitch);
}

DialogEnd summary() {
    if (gRun.errorCount == 0) return DialogEnd::Accepted;
    gRun.closeState = true;
    Ui().offerClose();
    const Msg text = gErrors.exitCode == ExitCode::CreateError ? MsgCreateSummary
                     : gErrors.exitCode == ExitCode::CrcError  ? MsgDamagedSummary
                                                               : MsgErrorsSummary;
    warn(uiText(text));
    return DialogEnd::StaysOpen;
}

}  // namespace

void beginRun(const char* commandLine) {
    CommandLineResult parsed;
    ParseCommandLine(commandLine, &parsed);
    CopyString(gRun.commandTail, parsed.commandTail);
    if (parsed.silent) {
        gRun.silentMode = 1;
        gRun.silentFromCommandLine = true;
    }
    gRun.helpRequested = parsed.help;
    // Relative names are taken from the folder the installer was started in.
    if (parsed.destination[0] != 0 &&
        !os::FullPath(parsed.destination, gRun.destinationSwitch, kNameSize)) {
        CopyString(gRun.destinationSwitch, parsed.destination);
    }
    if (parsed.logFile[0] != 0 && !parsed.help) {
        char name[kNameSize];
        if (!os::FullPath(parsed.logFile, name, kNameSize)) CopyString(name, parsed.logFile);
        if (!openLogFile(name)) CopyString(gRun.failedLogFile, name);
    }
    if (!os::ModuleFileName(gRun.programPath, sizeof gRun.programPath)) gRun.programPath[0] = 0;
    os::SetEnvironment("sfxname", gRun.programPath);
}

StartAction initialiseStartDialog() {
    char folder[kNameSize];
    if (!os::GetCurrentDirectory(folder, kNameSize)) folder[0] = 0;
    Ui().setDestination(folder);
    applyDestinationSwitch();
    gRun.logStarted = false;
    readArchiveComment(gRun.programPath);
    runPass(ScriptPass::Prepare);
    if (!gRun.logStarted && gRun.silentMode == 0) {
        // Texts 150 to 155, when the messages block supplies them.
        char text[kNameSize] = "";
        for (uint32_t number = 150; number <= 155; number++) {
            AppendBounded(text, " ", sizeof text);
            AppendBounded(text, uiText(number), sizeof text);
        }
        Ui().showInformation(text);
    }
    if (gRun.scriptLength > 0) {
        runPass(ScriptPass::Dialog);
        applyDestinationSwitch();
        if (gRun.infoText != nullptr && gRun.silentMode == 0) {
            Ui().showInformation(gRun.infoText);
            MemFree(gRun.infoText);
            gRun.infoText = nullptr;
            gRun.infoTextCapacity = 0;
        }
        if (gRun.silentMode != 1 && !licenceAccepted()) {
            gRun.sessionState = SessionState::CancelRequested;
            return StartAction::Close;
        }
        runPass(ScriptPass::TempFolder);
    }
    if (gRun.silentMode == 2) Ui().lockDestination(false);
    if (gRun.tempMode) Ui().lockDestination(true);
    if (gRun.fatalStop) Ui().offerClose();
    if (gRun.sessionState != SessionState::Running) return StartAction::Close;
    if (gRun.silentMode == 0) return StartAction::Wait;
    return gRun.silentMode == 1 ? StartAction::InstallNow : StartAction::InstallShown;
}

DialogEnd installPressed() {
    char destination[kNameSize];
    Ui().getDestination(destination, kNameSize);
    if (gRun.closeState) {
        if (gRun.fatalStop) gRun.sessionState = SessionState::Finished;
        return DialogEnd::Accepted;
    }
    if (gRun.fatalStop) {
        gRun.sessionState = SessionState::Finished;
        return summary();
    }
    if (gRun.errorCount == 0) Ui().showInformation("");

    // The temporary folder counts as this run's own only when this run creates it: made in
    // one call, under the next number when the chosen name exists by now (a link planted
    // there is never entered).
    const bool isTempFolder =
        gRun.tempMode && gRun.tempFolder[0] != 0 && CompareExact(destination, gRun.tempFolder) == 0;
    bool made = true;
    if (isTempFolder) {
        MakePath(destination, nullptr, true);
        made = createTempFolder(gRun.tempFolderNumber, destination);
        CopyString(gRun.tempFolder, destination);
        Ui().setDestination(destination);
    } else {
        MakePath(destination, nullptr, false);
    }
    if (!made || !os::SetCurrentDirectory(destination)) {
        if (isTempFolder) os::ReleaseHeldFolder(destination, &gRun.tempFolderHold, made);
        char message[kNameSize];
        FormatText(message, "\"%s\"\n%s", destination, uiText(MsgFolderUnavailable));
        setExitCode(ExitCode::Warning);
        warn(message);
        gRun.errorCount++;
        return DialogEnd::Rejected;
    }
    if (isTempFolder) {
        if (!os::GetCurrentDirectory(gRun.createdTempFolder, kNameSize)) {
            CopyString(gRun.createdTempFolder, destination);
        }
        // From here on nothing is changed by name while the name leads elsewhere.
        os::SetNameGuard(tempFolderIntact);
    }
    if (gRun.failedLogFile[0] != 0) logMessage(uiText(MsgLogFileFailed), gRun.failedLogFile);
    storeSavedPath(destination);
    gRun.extracting = true;
    Ui().setInstalling(true);
    runPass(ScriptPass::Presetup);
    runPass(ScriptPass::Delete);
    extractAll(gRun.programPath, Ui(), gRun.replace);
    runPass(ScriptPass::Shortcut);
    Ui().setInstalling(false);
    gRun.extracting = false;
    return summary();
}

DialogEnd cancelPressed() {
    if (gRun.extracting) gRun.sessionState = SessionState::CancelRequested;
    if (!gRun.extracting || gRun.errorCount == 0) {
        gRun.sessionState = SessionState::Finished;
        return DialogEnd::Rejected;
    }
    return DialogEnd::StaysOpen;
}

void finishAfterFatalError() {
    gRun.closeState = true;
    gRun.extracting = false;
    gRun.fatalStop = true;
    Ui().finishAfterFatalError();
    if (gRun.tempMode) removeTempFolder();
}

int endRun() {
    // The Setup program starts from the temporary folder only while it is still the one
    // this run made.
    if (gRun.sessionState == SessionState::Running && gRun.errorCount == 0 &&
        (gRun.createdTempFolder[0] == 0 || tempFolderIntact())) {
        runPass(ScriptPass::Setup);
    }
    // Only now: a Setup document may have been opened through OLE, which the dialogs'
    // information views keep initialised.
    Ui().releaseResources();
    if (gRun.tempMode) removeTempFolder();
    for (char& c : gRun.password) c = 0;
    MemFree(gRun.scriptText);
    MemFree(gRun.infoText);
    MemFree(gRun.licenseText);
    gRun.scriptText = gRun.infoText = gRun.licenseText = nullptr;
    gRun.scriptLength = 0;
    if (gErrors.exitCode == ExitCode::Success && gRun.sessionState != SessionState::Running) {
        setExitCode(ExitCode::UserBreak);
    }
    // The log file that was asked for and not written: the run went through with a warning.
    if (gRun.failedLogFile[0] != 0) setExitCode(ExitCode::Warning);
    gRun.sessionState = SessionState::Finished;
    closeLogFile(static_cast<int>(gErrors.exitCode));
    return static_cast<int>(gErrors.exitCode);
}

void showSwitchHelp() {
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
    Ui().showMessage(text, uiText(MsgSwitchesCaption));
}
