// The install-script interpreter: line splitting, parameters, text blocks and the
// thirteen commands.
#include "app/install_script.h"

#include "app/installer_ui.h"
#include "app/run_state.h"
#include "app/temp_folder.h"
#include "archive/archive_comment.h"
#include "archive/archive_reader.h"
#include "base/charset.h"
#include "base/exit_code.h"
#include "base/file_system.h"
#include "base/memory.h"
#include "base/os.h"
#include "base/paths.h"

namespace {

// The order matches kCommandNames, so a name's index in that table is its Command value;
// kCommandCount sizes the table and bounds the lookup in runPass.
enum Command {
    CmdDelete,
    CmdText,
    CmdTitle,
    CmdPath,
    CmdSilent,
    CmdOverwrite,
    CmdSetup,
    CmdTempMode,
    CmdLicense,
    CmdPresetup,
    CmdExtSign,
    CmdShortcut,
    CmdSavePath,
    kCommandCount
};

const char* const kCommandNames[kCommandCount] = {
    "Delete",   "Text",    "Title",    "Path",    "Silent",   "Overwrite", "Setup",
    "TempMode", "License", "Presetup", "ExtSign", "Shortcut", "SavePath",
};

bool endsWithBackslash(const char* text) {
    const char* last = nullptr;
    for (const char* p = text; *p; p = NextChar(p)) last = p;
    return last != nullptr && *last == '\\';
}

// The text after the last '\', '/' or ':'.
const char* NameAfterLastSeparator(const char* path) {
    // A path with no separator comes back whole, and one that ends in a separator gives an empty
    // name.
    const char* name = path;
    for (const char* p = path; *p; p = NextChar(p)) {
        if (IsPathSeparator(*p) || *p == ':') name = p + 1;
    }
    return name;
}

void copyRange(char* out, size_t capacity, const char* from, const char* to) {
    size_t n = static_cast<size_t>(to - from);
    // The range is cut to capacity - 1 bytes so that the terminator fits; capacity must be at
    // least 1.
    if (n >= capacity) n = capacity - 1;
    MoveBytes(out, from, n);
    out[n] = 0;
}

}  // namespace

// Copies one line into `out` without its line break, cut to capacity - 1 bytes. Returns where the
// next line starts, or null only at the end of the script. An empty line in the middle gives an
// empty `out` and not null.
const char* InstallScript::readScriptLine(const char* cursor, char* out, int capacity) {
    if (*cursor == 0) return nullptr;
    int n = 0;
    const char* p = cursor;
    for (; *p != 0 && *p != '\n' && *p != '\r'; p++) {
        if (n < capacity - 1) out[n++] = *p;
    }
    out[n] = 0;
    if (*p == '\n') {
        p++;
    } else if (*p == '\r') {
        // A CR is taken to come with an LF after it, unless it ends the script.
        p++;
        if (*p != 0) p++;
    }
    return p;
}

// Fills every one of the kParameterCount slots, and the slots after the value runs out are empty.
// Commas inside quotes stay in the parameter, and marks that open and close quoting are dropped.
// Example: a"b,c",d gives ab,c and then d.
void InstallScript::splitParameters(const char* value, char (*out)[kLineSize]) {
    const char* p = value;
    for (int i = 0; i < kParameterCount; i++) {
        char* dst = out[i];
        int n = 0;
        // A pair of quotation marks alone at the start: an empty quoted parameter.
        if (p[0] == '"' && p[1] == '"' && (p[2] == ',' || p[2] == 0)) p += 2;
        bool quoted = false;
        while (*p != 0) {
            char c = *p;
            if (c == '"') {
                // Appends one mark whether or not the text is quoted, and leaves the quoted state
                // as it was.
                if (p[1] == '"') {
                    p += 2;  // a doubled mark is one mark
                } else if (quoted) {
                    quoted = false;
                    p++;
                    continue;
                } else if (FindChar(p + 1, '"') != nullptr) {
                    quoted = true;
                    p++;
                    continue;
                } else {
                    p++;  // a lone mark is an ordinary character
                }
            } else if (c == ',' && !quoted) {
                p++;
                while (*p == ' ' || *p == '\t') p++;
                break;
            } else {
                p++;
            }
            if (n < kLineSize - 1) dst[n++] = c;
        }
        dst[n] = 0;
    }
}

// Collects the lines after a command into one heap block of kBlockSize bytes, the caller freeing
// it with MemFree. Each line is right-trimmed and ended by CR LF. A '{' line is skipped only
// before any line is kept, and a '}' line ends the block. `budget`, when given, is charged each
// line's raw length, breaks included. A line costing more than what is left sets it to zero and
// stops, so every later block in the pass comes back empty.
char* InstallScript::readTextBlock(const char* cursor, size_t* budget) {
    char* block = static_cast<char*>(MemAllocOrDie(kBlockSize));
    size_t length = 0;
    block[0] = 0;
    char line[kLineSize];
    const char* start = cursor;
    while ((cursor = readScriptLine(start = cursor, line, kLineSize)) != nullptr) {
        if (budget != nullptr) {
            const size_t cost = static_cast<size_t>(cursor - start);
            if (cost > *budget) {
                *budget = 0;
                break;
            }
            *budget -= cost;
        }
        if (length == 0 && line[0] == '{') continue;
        if (line[0] == '}') break;
        // Room stays for CR LF and the terminator; a longer block is cut.
        size_t add = StringLength(line);
        // This cannot underflow, since the loop stops once length reaches kBlockSize - 3.
        if (add > kBlockSize - 3 - length) add = kBlockSize - 3 - length;
        MoveBytes(block + length, line, add);
        length += add;
        while (length > 0 && block[length - 1] == ' ') length--;
        block[length++] = '\r';
        block[length++] = '\n';
        block[length] = 0;
        if (length >= kBlockSize - 3) break;
    }
    return block;
}

void InstallScript::unescapeQuestion(char* text) {
    char* out = text;
    for (const char* p = text; *p != 0;) {
        if (p[0] == '\\' && p[1] == 'n') {
            *out++ = '\n';
            p += 2;
        } else if (p[0] == '\\' && p[1] == '\\') {
            *out++ = '\\';
            p += 2;
        } else {
            // An escape is only looked for where NextChar says a character starts.
            for (const char* end = NextChar(p); p < end;) *out++ = *p++;
        }
    }
    *out = 0;
}

// Reads each script line once for one pass. The name before '=' is matched to a command regardless
// of case. The value after it is expanded with environment variables and split into parameters,
// and runCommand decides whether the command acts in this pass. Unknown names are ignored. The
// block budget starts afresh each pass, and `next` keeps the start of the following line for text
// blocks.
void InstallScript::runPass(const char* script, ScriptPass pass) {
    const char* cursor = script;
    blockBudget = kBlockReadBudget;
    while ((next = readScriptLine(cursor, name, kLineSize)) != nullptr) {
        cursor = next;
        // No blanks are trimmed, so "Path =x" matches no command.
        char* equals = const_cast<char*>(FindChar(name, '='));
        hasValue = equals != nullptr;
        value[0] = 0;
        if (hasValue) {
            *equals = 0;
            // A value whose expansion does not fit stays unexpanded.
            if (!os::ExpandEnvironment(equals + 1, value, kLineSize)) {
                CopyBounded(value, equals + 1, kLineSize);
            }
        }
        // A line without '=' still gets every parameter slot emptied.
        splitParameters(value, parameters);
        for (int command = 0; command < kCommandCount; command++) {
            if (CompareNoCase(name, kCommandNames[command]) == 0) {
                runCommand(command, pass);
                break;
            }
        }
    }
}

void InstallScript::runCommand(int command, ScriptPass pass) {
    switch (command) {
        case CmdSilent:
            // This acts in every pass, and a mode of 1 is never changed. A leading digit gives the
            // mode, so Silent=1 gives 1, while Silent or Silent=x gives 2.
            if (run.silentMode != 1) {
                run.silentMode = (value[0] >= '0' && value[0] <= '9') ? value[0] - '0' : 2;
            }
            break;
        case CmdOverwrite:
            // An empty value or 1 sets overwriteAll, 0 clears both flags, and 2 sets skipAll. Any
            // other value leaves them as they were.
            if (value[0] == 0 || value[0] == '1') {
                run.replace.overwriteAll = true;
                run.replace.skipAll = false;
            } else if (value[0] == '0') {
                run.replace.overwriteAll = false;
                run.replace.skipAll = false;
            } else if (value[0] == '2') {
                run.replace.overwriteAll = false;
                run.replace.skipAll = true;
            }
            break;
        case CmdTempMode:
            if (pass == ScriptPass::Prepare) {
                run.tempMode = true;
                // Only mode 0 is raised to 2; any mode already set stays.
                if (run.silentMode == 0) run.silentMode = 2;
            } else if (pass == ScriptPass::TempFolder) {
                chooseTempFolder();
            }
            break;
        case CmdSavePath:
            if (pass == ScriptPass::Prepare) run.savePath = true;
            break;
        case CmdText:
            if (pass == ScriptPass::Dialog) addInfoText();
            break;
        case CmdTitle:
            if (pass == ScriptPass::Dialog) ui.setCaption(value);
            break;
        case CmdPath:
            if (pass == ScriptPass::Dialog) setDestination();
            break;
        case CmdLicense:
            // This is marked in every pass, whether or not the pass reads the text.
            run.licensePresent = true;
            if (pass == ScriptPass::License) {
                if (value[0] != 0) CopyBounded(run.licenseCaption, value, kNameSize);
                MemFree(run.licenseText);
                // A later License line frees and replaces the text read by an earlier one.
                run.licenseText = readTextBlock(next, &blockBudget);
            }
            break;
        case CmdPresetup:
            if (pass == ScriptPass::Presetup) actions.runProgram(value, true);
            break;
        case CmdSetup:
            if (pass == ScriptPass::Setup) actions.runProgram(value, false);
            break;
        case CmdDelete:
            if (pass == ScriptPass::Delete) actions.deleteEntries(value);
            break;
        case CmdShortcut:
            if (pass == ScriptPass::Shortcut) makeShortcut();
            break;
        default:  // ExtSign is known and does nothing
            break;
    }
}

// Appends the value, or without '=' the following text block, to run.infoText, with "<br>" between
// texts. The total never exceeds kInfoTextLimit bytes; text past it is cut.
void InstallScript::addInfoText() {
    char* block = hasValue ? nullptr : readTextBlock(next, &blockBudget);
    const char* text = hasValue ? value : block;
    const size_t oldLength = run.infoText != nullptr ? StringLength(run.infoText) : 0;
    const size_t separator = oldLength > 0 ? 4 : 0;
    size_t add = StringLength(text);
    // Example with a limit of 100: with 98 bytes held, 98 + 4 reaches the limit and nothing is
    // added. With 90 held, at most 6 bytes follow the "<br>".
    if (oldLength + separator >= kInfoTextLimit && run.infoText != nullptr) {
        MemFree(block);
        return;
    }
    if (add > kInfoTextLimit - oldLength - separator) add = kInfoTextLimit - oldLength - separator;
    const size_t length = oldLength + separator + add;
    // Five bytes more than the text: room for a later "<br>" and the terminator. The
    // buffer grows by doubling, so that many short Text lines cost linear time.
    if (run.infoText == nullptr || run.infoTextCapacity < length + 5) {
        // The old capacity is 0 on the first call, so the first buffer is exactly length + 5
        // bytes.
        size_t capacity = run.infoTextCapacity * 2;
        if (capacity < length + 5) capacity = length + 5;
        char* grown = static_cast<char*>(MemAllocOrDie(capacity));
        grown[0] = 0;
        // oldLength + 1 copies the terminator as well.
        if (run.infoText != nullptr) MoveBytes(grown, run.infoText, oldLength + 1);
        MemFree(run.infoText);
        run.infoText = grown;
        run.infoTextCapacity = capacity;
    }
    if (separator > 0) MoveBytes(run.infoText + oldLength, "<br>", separator);
    MoveBytes(run.infoText + oldLength + separator, text, add);
    run.infoText[length] = 0;
    MemFree(block);
}

// Makes the Path value the destination. A leading ".\" is stripped, and a leading '\' or drive
// letter is used as given. Any other value goes under the program files folder when actions supply
// one, so App under C:\Programs gives C:\Programs\App. This becomes the default before
// loadSavedPath may change it. Both are offered as choices, the second only when it differs.
void InstallScript::setDestination() {
    char result[kLineSize];
    if (value[0] == '.' && value[1] == '\\') {
        CopyBounded(result, value + 2, kNameSize);
    } else if (value[0] == '\\' || (value[0] != 0 && value[1] == ':')) {
        CopyBounded(result, value, kNameSize);
    } else {
        char programs[kNameSize];
        if (actions.programFilesFolder(programs)) {
            CopyBounded(result, programs, kNameSize);
            if (programs[0] != 0 && !endsWithBackslash(programs)) {
                AppendBounded(result, "\\", kNameSize);
            }
            AppendBounded(result, value, kNameSize);
        } else {
            CopyBounded(result, value, kNameSize);
        }
    }
    CopyBounded(run.defaultDestination, result, kNameSize);
    actions.loadSavedPath(result);
    ui.setDestination(result);
    ui.addDestinationChoice(run.defaultDestination);
    if (CompareExact(result, run.defaultDestination) != 0) ui.addDestinationChoice(result);
}

// Stores a numbered folder name with its number and shows it as the destination. When TempMode has
// a value and silence did not come from the command line, it asks a question, and a No cancels the
// run.
void InstallScript::chooseTempFolder() {
    // Only the name: the folder is made when the installation starts.
    char folder[kNameSize];
    run.tempFolderNumber = chooseTempFolderName(folder);
    CopyString(run.tempFolder, folder);
    ui.setDestination(folder);
    if (value[0] == 0 || run.silentFromCommandLine) return;

    char question[kLineSize];
    const char* caption = parameters[1];
    const char* at = FindCharMb(value, '@');
    // TempMode=Go?@Setup gives question "Go?" and caption "Setup"; TempMode=Go?,Setup gives the
    // same through the parameters.
    if (FindCharMb(value, ',') == nullptr && at != nullptr) {
        copyRange(question, sizeof question, value, at);
        caption = at + 1;
    } else {
        CopyString(question, parameters[0]);
    }
    unescapeQuestion(question);
    if (!ui.askYesNo(question, caption)) {
        run.tempDeclined = true;
        run.sessionState = SessionState::CancelRequested;
    }
}

// Parameter 0's letter P, S or T picks programs, start menu or startup; any other letter picks the
// desktop. Parameter 2 is a subfolder, 3 a description, 4 the link name and 5 an icon. The link is
// named after the part that follows the last separator.
void InstallScript::makeShortcut() {
    const char type = UpperChar(parameters[0][0]);
    const int folderId = type == 'P'   ? os::kFolderPrograms
                         : type == 'S' ? os::kFolderStartMenu
                         : type == 'T' ? os::kFolderStartup
                                       : os::kFolderDesktop;
    const char* command = parameters[1];
    char target[kLineSize];
    const char* arguments = "";
    // A quoted command ends at its closing mark; what follows it, any blank included, becomes the
    // arguments.
    if (command[0] == '"') {
        const char* end = command + 1;
        while (*end != 0 && *end != '"') end = NextChar(end);
        copyRange(target, sizeof target, command + 1, end);
        if (*end != 0) arguments = end + 1;
    } else if (FileExists(command, nullptr)) {
        CopyString(target, command);
    } else {
        // The last blank or '/' before which an existing file ends splits the target
        // from its arguments.
        const char* split = nullptr;
        // For C:\My App\run.exe -x where only C:\My App\run.exe exists, the split is the blank
        // before -x and the arguments start at -x. A '/' split keeps the slash in the arguments.
        for (const char* p = command; *p != 0;) {
            if (*p == ' ' || *p == '/') {
                char probe[kLineSize];
                copyRange(probe, sizeof probe, command, p);
                if (FileExists(probe, nullptr)) {
                    split = p;
                    if (*p == ' ') {
                        const char* q = p;
                        while (*q == ' ') q++;
                        arguments = q;
                        p = *q != 0 ? NextChar(q) : q;
                        continue;
                    }
                    arguments = p;
                }
            }
            p = NextChar(p);
        }
        if (split != nullptr) {
            copyRange(target, sizeof target, command, split);
        } else {
            CopyString(target, command);
        }
    }
    char fullTarget[kNameSize];
    CopyBounded(fullTarget, target, kNameSize);
    FullPathOf(fullTarget, fullTarget);

    // Without the shell's folder there is nowhere to put the link.
    char folder[kLineSize];
    if (!actions.specialFolderPath(folderId, folder)) return;
    AppendBounded(folder, "\\", kLineSize);
    if (parameters[2][0] != 0) {
        AppendBounded(folder, parameters[2], kLineSize);
        AppendBounded(folder, "\\", kLineSize);
    }
    char link[kLineSize];
    CopyString(link, folder);
    // Without a link name, the unsplit command text names the link.
    const char* linkName = parameters[4][0] != 0 ? parameters[4] : command;
    AppendBounded(link, NameAfterLastSeparator(linkName), kLineSize);
    if (!ExtensionEquals(link, "lnk")) AppendBounded(link, ".lnk", kLineSize);

    const char* description = parameters[3][0] != 0 ? parameters[3] : nullptr;
    const char* icon = parameters[5][0] != 0 ? parameters[5] : nullptr;
    // Empty arguments, like an empty description or icon, are passed as null.
    actions.writeShortcut(fullTarget, link, folder, description,
                          arguments[0] != 0 ? arguments : nullptr, icon);
}

// After resetting errors, replaces run.scriptText with the archive comment as a terminated heap
// string, but only when the archive opens and has a non-empty comment.
void readArchiveComment(const char* archiveName, RunState& run) {
    resetErrors();
    ArchiveReader reader;
    if (!reader.openArchive(archiveName, nullptr)) return;
    GrowArray<uint8_t> comment;
    if (getComment(reader, comment) && comment.Count() > 0) {
        // scriptLength counts every byte, even where a zero byte inside ends the text for the line
        // reader.
        const int32_t length = comment.Count();
        char* text = static_cast<char*>(MemAllocOrDie(static_cast<size_t>(length) + 1));
        MoveBytes(text, comment.Data(), static_cast<size_t>(length));
        text[length] = 0;
        MemFree(run.scriptText);
        run.scriptText = text;
        run.scriptLength = length;
    }
    reader.close();
}
