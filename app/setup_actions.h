// The actions of the installer outside the extracted files: programs before and after
// the extraction, shortcuts, deletion of old files, the remembered destination and the
// temporary folder of TempMode.
#pragma once

#include "app/script_actions.h"

// The script's actions on the real system.
class SetupActions : public ScriptActions {
public:
    void runProgram(char* command, bool beforeExtraction) override;
    void deleteEntries(const char* pattern) override;
    void writeShortcut(const char* target, const char* linkPath, const char* folder,
                       const char* description, const char* arguments,
                       const char* iconLocation) override;
    bool specialFolderPath(int folder, char* out) override;
    bool programFilesFolder(char* out) override;
    void loadSavedPath(char* path) override;
};

ScriptActions& DefaultScriptActions();

// Starts a program or document with the installer's command tail appended; a Presetup
// program (`beforeExtraction`) and any program in TempMode are waited for.
void runProgram(char* command, bool beforeExtraction);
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
void loadSavedPath(char* path);
void storeSavedPath(const char* destination);
// Removes the temporary folder this run created and entered, and nothing else.
void removeTempFolder();

extern const char kSavedPathKey[];
