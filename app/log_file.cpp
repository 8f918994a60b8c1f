/*
 * Keeps one log file handle for the process. openLogFile sets it, writeLogLine turns each ANSI
 * line into UTF-8 and adds CR LF, and closeLogFile writes the exit-code line, then closes the
 * file.
 */
#include "app/log_file.h"

#include "base/os.h"
#include "base/strings.h"
#include "base/ui_text.h"

namespace {

os::FileHandle gLogFile = os::kBadHandle;
constexpr uint32_t kUtf8 = 65001;

}  // namespace

bool openLogFile(const char* name) {
    gLogFile = os::CreateFile(name, nullptr);
    return gLogFile != os::kBadHandle;
}

// A log line holds at most 1023 ANSI characters: as many UTF-16 units, and at most three
// UTF-8 bytes for each.
void writeLogLine(const char* text) {
    if (gLogFile == os::kBadHandle) return;
    char16_t wide[1024];
    char line[3 * 1024 + 2];
    const int units = os::MultiByteToWide(os::AnsiCodePage(), text, -1, wide, 1024);
    // At most 3 * 1024 bytes are converted, so CR LF always fits; a failed conversion leaves only
    // the line break.
    int length = units > 0 ? os::WideToMultiByte(kUtf8, wide, units, line, 3 * 1024) : 0;
    line[length++] = '\r';
    line[length++] = '\n';
    os::WriteFile(gLogFile, line, static_cast<uint32_t>(length));
}

void closeLogFile(int exitCode) {
    if (gLogFile == os::kBadHandle) return;
    char text[1024];
    FormatText(text, uiText(MsgExitCodeLine), exitCode, exitCodeMeaning(exitCode));
    writeLogLine(text);
    os::CloseFile(gLogFile);
    // Later writes and closes then do nothing.
    gLogFile = os::kBadHandle;
}

const char* exitCodeMeaning(int exitCode) {
    // The byte count equals the entry count since entries are uint8_t; exit code 5 sits at index
    // 4, giving MsgExitSuccess + 4.
    for (uint32_t i = 0; i < sizeof kExitCodes; i++) {
        if (kExitCodes[i] == exitCode) return uiText(MsgExitSuccess + i);
    }
    return "";
}
