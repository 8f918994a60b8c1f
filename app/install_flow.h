// The order of an installation, apart from drawing windows: the start of the run, the
// start dialog's initialisation, its Install and Cancel commands, the fatal stop and
// the end of the run. The start dialog of the user interface calls these.
#pragma once

#include "app/install_script.h"
#include "app/setup_actions.h"

class InstallerUi;
struct RunState;

// What the start dialog does after its initialisation.
enum class StartAction {
    Wait,          // for the user's Install or Cancel
    InstallNow,    // installs before the dialog is ever shown (silent mode 1)
    InstallShown,  // shows itself and then installs (silent mode 2 and others)
    Close,         // ends at once: the licence or the TempMode question was declined
};

// How a command leaves the start dialog.
enum class DialogEnd {
    StaysOpen,  // errors were logged: the log stays with a Close button
    Accepted,   // ends with result 1
    Rejected,   // ends with result 0
};

// Reads the command line into `run` (with /log the log file is created at once), records
// the installer's own path and publishes it as "sfxname". Runs before the user interface
// exists.
void beginRun(RunState& run, const char* commandLine);

// One installation: the run it reads and writes, and the user interface it asks.
class InstallFlow {
public:
    InstallFlow(RunState& state, InstallerUi& userInterface)
        : run(state), ui(userInterface), actions(state, userInterface) {}
    InstallFlow(const InstallFlow&) = delete;
    InstallFlow& operator=(const InstallFlow&) = delete;

    StartAction initialiseStartDialog();
    DialogEnd installPressed();
    DialogEnd cancelPressed();
    // The Setup pass when the installation went through, cleanup, the cancel rule; the
    // exit code of the run.
    int endRun();

private:
    void runPass(ScriptPass pass);
    bool licenceAccepted();
    void warn(const char* text);
    void applyDestinationSwitch();
    DialogEnd summary();

    RunState& run;
    InstallerUi& ui;
    SetupActions actions;
};

// The fatal exit's part of the flow: the dialog shows its log, the temporary folder goes.
void finishAfterFatalError(RunState& run, InstallerUi& ui);
// The message of /? and /h: the switches and the exit codes.
void showSwitchHelp(InstallerUi& ui);
