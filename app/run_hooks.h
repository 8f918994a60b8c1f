// The run's log and the handlers it installs into the layers below: the error reports and
// the fatal exit, out of memory, responsiveness and the stop request, the guard of the
// temporary folder. The layers below call plain functions without a context; these bind
// them to the run that the process entry made and to its user interface.
#pragma once

class InstallerUi;
struct RunState;

// Binds the handlers to `run` and `ui` (null before the interface exists, and in a tool
// without one), and installs them. Called again once the interface exists.
void installRunHooks(RunState& run, InstallerUi* ui);

// Log lines through the bound user interface and the /log file (formatted into 1024
// bytes). logError counts the line in the run's errorCount; an empty format logs nothing.
void logMessage(const char* format, ...);
void logError(const char* format, ...);

// From now on nothing is changed by name while the bound run's temporary folder no longer
// stands under its name (tempFolderIntact, app/temp_folder.h).
void guardTempFolder();
