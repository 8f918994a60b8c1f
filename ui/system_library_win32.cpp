/*
 * Loads `name` by its full system-folder path; null when that folder's path fills MAX_PATH or the
 * name exceeds 30 characters.
 */
#include "ui/system_library_win32.h"

#include "base/strings.h"

HMODULE loadSystemLibrary(const char* name) {
    char path[MAX_PATH + 32];
    const UINT length = GetSystemDirectoryA(path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH || StringLength(name) > 30) return nullptr;
    AppendBounded(path, "\\", sizeof path);
    AppendBounded(path, name, sizeof path);
    return LoadLibraryA(path);
}
