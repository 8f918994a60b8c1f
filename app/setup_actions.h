// The actions of the installer outside the extracted files: programs before and after
// the extraction, shortcuts, deletion of old files, the remembered destination and the
// temporary folder of TempMode.
#pragma once

#include "app/script_actions.h"

class InstallerUi;
struct RunState;

// The script's actions on the real system, for the run `run` (its command tail, TempMode and
// SavePath) with the window of `ui`.
class SetupActions : public ScriptActions {
public:
    SetupActions(const RunState& state, InstallerUi& userInterface)
        : run(state), ui(userInterface) {}

    void runProgram(char* command, bool beforeExtraction) override;
    void deleteEntries(const char* pattern) override;
    void writeShortcut(const char* target, const char* linkPath, const char* folder,
                       const char* description, const char* arguments,
                       const char* iconLocation) override;
    bool specialFolderPath(int folder, char* out) override;
    bool programFilesFolder(char* out) override;
    void loadSavedPath(char* path) override;

private:
    const RunState& run;
    InstallerUi& ui;
};

// Starts a program or document with the run's command tail appended; a Presetup program
// (`beforeExtraction`) and any program in TempMode are waited for, with the window of `ui`
// hidden.
void runProgram(const RunState& run, InstallerUi& ui, char* command, bool beforeExtraction);
// Writes a shell link whose working folder is the target's folder; false when not saved.
bool createShortcut(const char* target, const char* linkPath, const char* description,
                    const char* arguments, const char* iconLocation);
// Whether a Delete with a wildcard must stop at the first folder: the current folder is
// the root of a drive or a share.
bool isDriveOrShareRoot(const char* folder);
// The folder a link's target lies in: C:\Dir\x.exe gives C:\Dir, C:\x.exe gives C:\.
void linkWorkingFolder(const char* target, char* out);
// The settings value name of a path: ':', '\' and '/' become '%'.
void savedPathValueName(const char* path, char* out);
// With the run's SavePath: the path saved for `path` replaces it; the destination is saved
// for the script's default destination.
void loadSavedPath(const RunState& run, char* path);
void storeSavedPath(const RunState& run, const char* destination);
// Removes the temporary folder the run created and entered, and nothing else.
void removeTempFolder(RunState& run);

extern const char kSavedPathKey[];
