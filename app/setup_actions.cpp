// Programs, shortcuts, deletions, saved paths and the temporary folder.
#include "app/setup_actions.h"

#include "app/installer_ui.h"
#include "app/run_state.h"
#include "base/charset.h"
#include "base/file_system.h"
#include "base/keep_responsive.h"
#include "base/os.h"
#include "base/paths.h"
#include "base/strings.h"

const char kSavedPathKey[] = "Software\\Tessel SFX";

namespace {

const char kProgramsKey[] = "Software\\Microsoft\\Windows\\CurrentVersion";
constexpr int kTempFolderAttempts = 20;
constexpr uint32_t kTempFolderRetryPause = 250;  // milliseconds

// A file that cannot be deleted now moves aside, to go when the system restarts.
void moveAsideForRestart(const char* name) {
    char aside[kNameSize];
    for (int counter = 0;; counter++) {
        FormatText(aside, "%s.%d.tmp", name, counter);
        if (os::GetAttributes(aside, nullptr) == os::kInvalidAttributes) break;
    }
    if (os::MoveFile(name, aside) && os::NtVersion() != 0) os::DeleteAtRestart(aside);
}

// The files below a folder that the shell is about to delete go first, one at a time, so
// that the window stays alive over a large tree (the shell's deletion is one long call).
// Links are not entered: what they point to is not the folder's. Whatever stays (folders,
// links, files that refuse) is the shell's.
constexpr int kEmptyingDepth = 64;
void emptyFolder(const char* folder, int depth) {
    char mask[kNameSize];
    FormatText(mask, "%s\\*", folder);
    if (depth > kEmptyingDepth || StringLength(mask) >= kNameSize - 2) return;
    DirScanner scanner;
    scanner.SetMask(mask);
    FoundFile found;
    while (scanner.Next(&found)) {
        KeepResponsive();
        if (found.attributes & os::kAttrReparsePoint) continue;
        if (found.isDirectory) {
            emptyFolder(found.name, depth + 1);
        } else {
            os::SetAttributes(found.name, nullptr, 0);
            os::DeleteFile(found.name, nullptr);
        }
    }
}

}  // namespace

void runProgram(const RunState& run, InstallerUi& ui, char* command, bool beforeExtraction) {
    // The switches the user gave the installer reach the program, the silent one included.
    if (run.commandTail[0] != 0) {
        if (run.commandTail[0] != ' ') AppendBounded(command, " ", kLineSize);
        AppendBounded(command, run.commandTail, kLineSize);
    }
    char* file = command[0] == '"' ? command + 1 : command;
    const char* parameters = nullptr;
    for (char* p = command; *p != 0;) {
        if (*p == '"') {
            char* close = const_cast<char*>(FindChar(p + 1, '"'));
            if (close == nullptr) break;
            *close = ' ';
            p = close;
            continue;
        }
        if (*p == ' ') {
            *p = 0;
            parameters = p + 1;
            break;
        }
        // A '/' right after another character starts the parameters; the file name
        // keeps it, as the shell is given the text unchanged.
        if (p[1] == '/') {
            parameters = p + 1;
            break;
        }
        p = NextChar(p);
    }
    const char* verb = ExtensionEquals(file, "inf") ? "Install" : nullptr;
    char path[kNameSize];
    CopyBounded(path, file, sizeof path);
    if (FileExists(path, nullptr)) {
        FullPathOf(path, path);
    } else if (beforeExtraction) {
        char withExe[kNameSize + 4];
        FormatText(withExe, "%s.exe", path);
        if (!FileExists(withExe, nullptr)) return;
    }
    os::ProcessHandle process;
    if (!os::ShellStart(path, parameters, verb, command, &process)) return;
    if (run.tempMode || beforeExtraction) {
        const bool hidden = ui.hideWindow();
        os::WaitForProcess(process);
        if (hidden) ui.showWindow();
    }
    os::CloseProcess(process);
    // A document's program may still be starting: give it time before going on.
    if (ExtensionEquals(path, "exe")) return;
    os::Sleep(beforeExtraction ? 200 : run.tempMode ? 7000 : 1000);
}

bool isDriveOrShareRoot(const char* folder) {
    // The root as computed ends in a separator already, so "C:\x" or "\\srv\share\x"
    // is not taken for a root.
    char root[kNameSize];
    RootOfPath(folder, root);
    const size_t length = StringLength(folder);
    return length < 4 || length <= StringLength(root);
}

void linkWorkingFolder(const char* target, char* out) {
    size_t length = static_cast<size_t>(NamePartOf(target) - target);
    const bool driveRoot = length == 3 && IsDriveLetterPath(target);
    if (length > 0 && IsPathSeparator(target[length - 1]) && !driveRoot) length--;
    MoveBytes(out, target, length);
    out[length] = 0;
}

bool createShortcut(const char* target, const char* linkPath, const char* description,
                    const char* arguments, const char* iconLocation) {
    char working[kNameSize];
    linkWorkingFolder(target, working);
    return os::WriteShellLink(target, linkPath, description, arguments, iconLocation,
                              working[0] != 0 ? working : nullptr);
}

void savedPathValueName(const char* path, char* out) {
    char* o = out;
    for (const char* p = path; *p != 0 && o - out < kNameSize - 2;) {
        const char* end = NextChar(p);
        if (end == p + 1 && (*p == ':' || *p == '\\' || *p == '/')) {
            *o++ = '%';
            p++;
        } else {
            while (p < end) *o++ = *p++;
        }
    }
    *o = 0;
}

void loadSavedPath(const RunState& run, char* path) {
    if (!run.savePath) return;
    char name[kNameSize], saved[kNameSize];
    savedPathValueName(path, name);
    if (os::ReadSetting(os::SettingsRoot::CurrentUser, kSavedPathKey, name, saved, kNameSize)) {
        CopyString(path, saved);
    }
}

void storeSavedPath(const RunState& run, const char* destination) {
    if (!run.savePath || run.defaultDestination[0] == 0) return;
    char name[kNameSize];
    savedPathValueName(run.defaultDestination, name);
    os::WriteSetting(os::SettingsRoot::CurrentUser, kSavedPathKey, name, destination);
}

void removeTempFolder(RunState& run) {
    if (run.tempDeclined) return;
    // Only the folder this run made: a run that ended before entering it, or whose
    // current folder happens to carry such a name, leaves every folder alone.
    const char* folder = run.createdTempFolder;
    if (folder[0] == 0) return;
    if (CompareNoCaseN(NamePartOf(folder), "KivSFX", 6) != 0) return;
    os::SetNameGuard(nullptr);
    char parent[kNameSize];
    CopyString(parent, folder);
    CutToParent(parent);
    os::SetCurrentDirectory(parent[0] != 0 ? parent : "..");
    os::HeldFolder& hold = run.tempFolderHold;
    // The setup program has ended, but the system may hold its folder a moment longer.
    // What cannot go without following a link stays, and the folder with it; a name that
    // leads elsewhere by now is left alone, and so is what it leads to.
    for (int attempt = 0; attempt < kTempFolderAttempts; attempt++) {
        if (!os::IsHeldFolder(folder, hold)) break;
        const bool empty = os::EmptyHeldFolder(folder, hold);
        if ((empty || attempt == kTempFolderAttempts - 1) &&
            os::ReleaseHeldFolder(folder, &hold, true)) {
            run.createdTempFolder[0] = 0;
            return;
        }
        os::Sleep(kTempFolderRetryPause);
    }
    os::ReleaseHeldFolder(folder, &hold, false);
}

void SetupActions::runProgram(char* command, bool beforeExtraction) {
    ::runProgram(run, ui, command, beforeExtraction);
}

void SetupActions::deleteEntries(const char* pattern) {
    char folder[kNameSize];
    if (!os::GetCurrentDirectory(folder, kNameSize)) return;
    char mask[kLineSize];
    CopyString(mask, folder);
    const char* last = nullptr;
    for (const char* p = mask; *p != 0; p = NextChar(p)) last = p;
    if (last == nullptr || !IsPathSeparator(*last)) AppendBounded(mask, "\\", kLineSize);
    AppendBounded(mask, pattern, kLineSize);
    const bool wildcard = HasWildcards(pattern, nullptr);
    const bool atRoot = isDriveOrShareRoot(folder);

    DirScanner scanner;
    scanner.SetMask(mask);
    FoundFile found;
    while (scanner.Next(&found)) {
        KeepResponsive();
        os::SetAttributes(found.name, nullptr, 0);
        if (found.isDirectory && os::NtVersion() != 4) {
            // A wildcard at the root of a drive would empty the whole drive.
            if (atRoot && wildcard) return;
            if ((found.attributes & os::kAttrReparsePoint) == 0) emptyFolder(found.name, 0);
            os::DeleteTree(found.name);
        }
        if (os::GetAttributes(found.name, nullptr) != os::kInvalidAttributes &&
            !os::DeleteFile(found.name, nullptr)) {
            moveAsideForRestart(found.name);
        }
    }
}

void SetupActions::writeShortcut(const char* target, const char* linkPath, const char* folder,
                                 const char* description, const char* arguments,
                                 const char* iconLocation) {
    MakePath(linkPath, nullptr, true);
    createShortcut(target, linkPath, description, arguments, iconLocation);
    if (folder[0] != 0) os::NotifyFolderChanged(folder);
}

bool SetupActions::specialFolderPath(int folder, char* out) {
    return os::SpecialFolderPath(folder, out, kNameSize);
}

bool SetupActions::programFilesFolder(char* out) {
    return os::ReadSetting(os::SettingsRoot::LocalMachine, kProgramsKey, "ProgramFilesDir", out,
                           kNameSize);
}

void SetupActions::loadSavedPath(char* path) { ::loadSavedPath(run, path); }
