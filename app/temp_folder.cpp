// The temporary folder of TempMode: its name, its creation and the guard over it.
#include "app/temp_folder.h"

#include "app/run_hooks.h"
#include "app/run_state.h"
#include "base/charset.h"
#include "base/error_report.h"
#include "base/os.h"
#include "base/paths.h"
#include "base/strings.h"
#include "base/ui_text.h"

namespace {

// Names that already exist are passed over, but not without end.
constexpr int kTempFolderNames = 10000;

// Steps by NextChar so a multibyte character's trailing byte is never taken for a separator; an
// empty text gives false.
bool endsWithSeparator(const char* text) {
    const char* last = nullptr;
    for (const char* p = text; *p; p = NextChar(p)) last = p;
    return last != nullptr && IsPathSeparator(*last);
}

// Without a platform temporary path, `out` is empty and every name built from it begins with the
// separator alone.
void temporaryDirectory(char* out) {
    if (!os::TempPath(out, kNameSize)) out[0] = 0;
}

}  // namespace

// A separator is added only when `temp` lacks one: "C:\Temp" or "C:\Temp\" with number 3 both give
// "C:\Temp\KivSFX3".
void tempFolderName(const char* temp, int number, char* out) {
    FormatText(out, "%s%s%s%d", temp, endsWithSeparator(temp) ? "" : "\\", "KivSFX", number);
}

int chooseTempFolderName(char* out) {
    char temp[kNameSize];
    temporaryDirectory(temp);
    int number = 0;
    // The number 9999 is returned whether or not its name exists.
    for (;; number++) {
        tempFolderName(temp, number, out);
        if (os::GetAttributes(out, nullptr) == os::kInvalidAttributes ||
            number == kTempFolderNames - 1) {
            return number;
        }
    }
}

bool createTempFolder(int* number, char* out, os::HeldFolder* hold) {
    char temp[kNameSize];
    temporaryDirectory(temp);
    const bool restricted = os::IsElevated();
    for (int n = *number; n >= 0 && n < kTempFolderNames; n++) {
        tempFolderName(temp, n, out);
        // 0 means the folder was made and is held; 1 means the name was taken, so the next number
        // is tried; any other result ends the search.
        const int made = os::CreateHeldFolder(out, restricted, hold);
        if (made == 0) {
            *number = n;
            return true;
        }
        if (made != 1) return false;
    }
    return false;
}

bool tempFolderIntact(RunState& run) {
    // After the first failed check, every later call returns false without logging again.
    if (run.tempFolderReplaced) return false;
    if (os::IsHeldFolder(run.createdTempFolder, run.tempFolderHold)) return true;
    run.tempFolderReplaced = true;
    logError(uiText(MsgTempFolderReplaced), run.createdTempFolder);
    setExitCode(ExitCode::CreateError);
    if (run.extracting) fatalExit(ExitCode::CreateError);
    return false;
}
