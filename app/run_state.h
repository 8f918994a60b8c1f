// The state of one installer run. The process entry makes the one record of the process and
// hands it to what reads or writes it: the flow, the script, the setup actions and the
// temporary folder. The exit code and the error reports live in base/ (exit_code.h,
// error_report.h); the log and the handlers bound to the run in app/run_hooks.h.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "base/os.h"
#include "extract/replace_policy.h"

enum class SessionState { Running = 0, CancelRequested = 1, Finished = 2 };

struct RunState {
    char programPath[1024];
    char commandTail[1024];
    int silentMode;  // 0 dialog, 1 hidden, 2 shown and started by itself
    bool silentFromCommandLine;
    SessionState sessionState;
    int errorCount;
    char* scriptText;
    int scriptLength;
    bool tempMode, tempDeclined, savePath, licensePresent;
    ReplacePolicy replace;  // overwriteAll and skipAll: the Overwrite command, the "all" answers
    bool closeState, extracting, fatalStop;
    char password[128];
    char* infoText;  // the collected Text commands, until the start dialog shows them
    size_t infoTextCapacity;
    char* licenseText;  // the License block, until the licence step shows it
    char licenseCaption[1024];
    char defaultDestination[1024];  // the Path command's result before a saved path
    // TempMode: the folder chosen in the system's temporary folder and its number, and its
    // full path once this run has created and entered it; only that folder is ever
    // removed. The run holds it from its creation to its removal; `tempFolderReplaced`
    // once its name was found to lead elsewhere.
    char tempFolder[1024];
    int tempFolderNumber;
    char createdTempFolder[1024];
    os::HeldFolder tempFolderHold;
    bool tempFolderReplaced;
    // The switches of unattended runs: the destination of /d as a full path (empty
    // without it), /? or /h, and the /log file that could not be created.
    char destinationSwitch[1024];
    bool helpRequested;
    char failedLogFile[1024];
};
