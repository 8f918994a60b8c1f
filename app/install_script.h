// The install script in the archive comment: lines of "Name=value" commands, carried
// out in passes. Each pass scans the whole text again and acts only on its own
// commands; Silent, Overwrite and License's presence count in every pass.
#pragma once

#include "app/script_actions.h"
#include "base/strings.h"

class InstallerUi;
struct RunState;

enum class ScriptPass { Prepare, Dialog, License, TempFolder, Presetup, Delete, Shortcut, Setup };

class InstallScript {
public:
    // The commands set `run`'s settings and texts, show theirs through `ui` and act
    // through `scriptActions`.
    InstallScript(RunState& state, InstallerUi& userInterface, ScriptActions& scriptActions)
        : run(state), ui(userInterface), actions(scriptActions) {}
    InstallScript(const InstallScript&) = delete;
    InstallScript& operator=(const InstallScript&) = delete;

    // Scans `script` (NUL-terminated) once and carries out the commands of `pass`.
    void runPass(const char* script, ScriptPass pass);

    static constexpr int kParameterCount = 6;
    static constexpr int kBlockSize = 65536;
    // The information area holds at most this many characters; more Text is dropped.
    static constexpr size_t kInfoTextLimit = 4194304;
    // Script bytes that the text blocks of one pass may read. Every Text or License line
    // reads the lines after it, so a script of many such lines would otherwise cost the
    // square of its length.
    static constexpr size_t kBlockReadBudget = 16 * 1024 * 1024;

    // One line from `cursor` into `out` (cut to capacity - 1); the position after it,
    // or null when the cursor stands on the terminator.
    static const char* readScriptLine(const char* cursor, char* out, int capacity);
    // The parameters 1 to 6 of a value (each kLineSize bytes).
    static void splitParameters(const char* value, char (*out)[kLineSize]);
    // The text block after a Text or License line, as a new heap text. Each line read
    // costs its length from `budget` when given; an exhausted budget ends the block.
    static char* readTextBlock(const char* cursor, size_t* budget = nullptr);
    // "\n" becomes a line feed and "\\" one backslash.
    static void unescapeQuestion(char* text);

private:
    void runCommand(int command, ScriptPass pass);
    void addInfoText();
    void setDestination();
    void chooseTempFolder();
    void makeShortcut();

    RunState& run;
    InstallerUi& ui;
    ScriptActions& actions;
    const char* next = nullptr;  // the line after the current one
    size_t blockBudget = 0;
    bool hasValue = false;
    char name[kLineSize];
    char value[kLineSize];
    char parameters[kParameterCount][kLineSize];
};

// Reads the archive comment of `archiveName` (the running installer) into the run's script
// text.
void readArchiveComment(const char* archiveName, RunState& run);
