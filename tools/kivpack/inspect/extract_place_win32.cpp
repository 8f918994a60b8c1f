/*
 * On Windows the archive is named by its full path, the folder is entered with
 * SetCurrentDirectoryA, and the system keeps its own code pages. A console control handler turns
 * the first interrupt into a call of the stop function. gStop and gInterrupts are shared between
 * stopOnInterrupt and that handler, which the console runs on a thread of its own.
 */
#include <windows.h>

#include "tools/kivpack/inspect/extract_place.h"

namespace {

void (*gStop)() = nullptr;
volatile LONG gInterrupts = 0;

BOOL WINAPI stopExtraction(DWORD /*event*/) {
    // The first interrupt stops the extraction, which then ends the process itself.
    if (InterlockedIncrement(&gInterrupts) > 1 || gStop == nullptr) return FALSE;
    gStop();
    return TRUE;
}

}  // namespace

std::string stableArchiveName(const char* name) {
    char full[MAX_PATH * 4];
    const DWORD n = GetFullPathNameA(name, sizeof full, full, nullptr);
    // An n of sizeof full or more means the buffer was too small, so the name is treated as one
    // that cannot be opened.
    if (n == 0 || n >= sizeof full) return std::string();
    const DWORD attributes = GetFileAttributesA(full);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return std::string();
    }
    return full;
}

bool enterFolder(const std::string& folder, std::string& error) {
    const DWORD attributes = GetFileAttributesA(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        error = "no such folder";
        return false;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        error = "not a folder";
        return false;
    }
    if (!SetCurrentDirectoryA(folder.c_str())) {
        error = "cannot be entered";
        return false;
    }
    return true;
}

void useSystemCodePages(uint32_t /*ansiCodePage*/) {}

void stopOnInterrupt(void (*stop)()) {
    gStop = stop;
    SetConsoleCtrlHandler(stopExtraction, TRUE);
}
