// Arbitrary text as an install script through all eight passes, with the actions that
// would reach the system replaced by recorders: the interpreter must stay in its
// buffers and end on every input.
#include <assert.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <initializer_list>

#include "app/install_script.h"
#include "app/run_state.h"
#include "base/charset.h"
#include "base/memory.h"
#include "fuzz/silent_ui.h"

namespace {

// Stands in for every system action. Each call checks that the strings it gets are shorter than
// kLineSize and aborts otherwise, so an overlong line built by the interpreter ends the run as a
// crash.
class RecordingActions : public ScriptActions {
public:
    void runProgram(char* command, bool) override {
        if (strlen(command) >= kLineSize) abort();
        calls++;
    }
    void deleteEntries(const char* pattern) override {
        if (strlen(pattern) >= kLineSize) abort();
        calls++;
    }
    void writeShortcut(const char* target, const char* linkPath, const char* folder,
                       const char* description, const char* arguments,
                       const char* iconLocation) override {
        // Null arguments are allowed; only the ones present are measured.
        for (const char* s : {target, linkPath, folder, description, arguments, iconLocation}) {
            if (s != nullptr && strlen(s) >= kLineSize) abort();
        }
        calls++;
    }
    // Reports success for every folder except 7, so both outcomes reach the interpreter. The path
    // is written even when it reports failure.
    bool specialFolderPath(int folder, char* out) override {
        strcpy(out, "C:\\Users\\Fuzz\\Desktop");
        return folder != 7;
    }
    bool programFilesFolder(char* out) override {
        strcpy(out, "C:\\Program Files");
        return true;
    }
    void loadSavedPath(char* path) override {
        if (strlen(path) >= 1024) abort();
    }
    int calls = 0;
};

// Answers the TempMode question from the input's length, so that both ways are taken.
class AnsweringUi : public SilentUi {
public:
    bool askYesNo(const char*, const char*) override { return yes; }
    bool yes = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static AnsweringUi ui;
    RunState& run = startFuzzRun(ui);
    // A NUL-terminated copy of the input, since runPass takes a writable C string. The extra byte
    // keeps an empty input valid.
    char* script = static_cast<char*>(malloc(size + 1));
    memcpy(script, data, size);
    script[size] = 0;

    // The run object lasts for the whole process, so it is cleared for each input.
    memset(&run, 0, sizeof run);
    // The input length picks the modes. 6 bytes gives silent mode with no answers, 9 gives silent
    // mode with yes, and 7 gives no silent mode with yes.
    run.silentMode = size % 3 == 0 ? 1 : 0;
    run.silentFromCommandLine = run.silentMode == 1;
    ui.yes = (size & 1) != 0;
    RecordingActions actions;
    InstallScript* interpreter = new InstallScript(run, ui, actions);
    for (ScriptPass pass :
         {ScriptPass::Prepare, ScriptPass::Dialog, ScriptPass::License, ScriptPass::TempFolder,
          ScriptPass::Presetup, ScriptPass::Delete, ScriptPass::Shortcut, ScriptPass::Setup}) {
        interpreter->runPass(script, pass);
    }
    delete interpreter;
    // After all eight passes, silentMode must still lie in 0..9.
    if (run.silentMode < 0 || run.silentMode > 9) abort();
    MemFree(run.infoText);
    MemFree(run.licenseText);
    free(script);
    return 0;
}
