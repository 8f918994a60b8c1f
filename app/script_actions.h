// What the install script does outside its own settings: starting programs, deleting
// old files, writing shortcuts and reading the system's folders and saved paths. The
// interpreter calls these through one interface, so that they can be replaced.
#pragma once

class ScriptActions {
public:
    // Starts the program of a Setup or Presetup command; `command` lies in a 4096-byte
    // buffer and is changed.
    virtual void runProgram(char* command, bool beforeExtraction) = 0;
    // The Delete command: entries of the current folder that match `pattern`.
    virtual void deleteEntries(const char* pattern) = 0;
    // Creates the folders on the way to `linkPath`, writes the link (description,
    // arguments and icon may be null) and tells the shell about `folder`.
    virtual void writeShortcut(const char* target, const char* linkPath, const char* folder,
                               const char* description, const char* arguments,
                               const char* iconLocation) = 0;
    // A shell folder (os::kFolder...) into 1024 bytes; false when there is none.
    virtual bool specialFolderPath(int folder, char* out) = 0;
    // The system's folder for programs into 1024 bytes; false when it cannot be read.
    virtual bool programFilesFolder(char* out) = 0;
    // Replaces the path (1024 bytes) by the one saved for it, when SavePath is on.
    virtual void loadSavedPath(char* path) = 0;

protected:
    ~ScriptActions() = default;
};
