// Shell folders and links, the shell told of changed folders, and deletion at restart.
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include "base/os_win32_internal.h"

using namespace os::win32_internal;

namespace os {

bool SpecialFolderPath(int folder, char* out, uint32_t capacity) {
    // `SHGetPathFromIDListA` writes up to MAX_PATH characters without being told the size, so
    // smaller buffers are refused first.
    if (capacity < MAX_PATH) return false;
    IMalloc* allocator;
    if (SHGetMalloc(&allocator) != NOERROR) return false;
    LPITEMIDLIST items = nullptr;
    bool ok = SHGetSpecialFolderLocation(nullptr, folder, &items) == NOERROR &&
              SHGetPathFromIDListA(items, out);
    // The item list comes from the shell's allocator and must go back to it.
    if (items != nullptr) allocator->Free(items);
    allocator->Release();
    return ok;
}

bool WriteShellLink(const char* target, const char* linkPath, const char* description,
                    const char* arguments, const char* iconLocation, const char* workingFolder) {
    // OLE is set up and taken down within each call, so the caller needs no setup of its own.
    OleInitialize(nullptr);
    bool saved = false;
    IShellLinkA* link;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                   reinterpret_cast<void**>(&link)))) {
        link->SetPath(target);
        // A null description becomes an empty one; the other optional fields are simply not set.
        link->SetDescription(description != nullptr ? description : "");
        if (iconLocation != nullptr) link->SetIconLocation(iconLocation, 0);
        if (arguments != nullptr) link->SetArguments(arguments);
        if (workingFolder != nullptr) link->SetWorkingDirectory(workingFolder);
        IPersistFile* file;
        if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
            WCHAR wide[MAX_PATH];
            // Saving takes a UTF-16 path, converted from the ANSI code page; a path that does not
            // fit MAX_PATH units fails the conversion, and the call then returns false.
            if (MultiByteToWideChar(CP_ACP, 0, linkPath, -1, wide, MAX_PATH) > 0) {
                saved = SUCCEEDED(file->Save(wide, TRUE));
            }
            file->Release();
        }
        link->Release();
    }
    OleUninitialize();
    return saved;
}

void NotifyFolderChanged(const char* folder) {
    // Tells the shell the folder's contents changed so open views refresh; the path is passed as
    // ANSI text.
    SHChangeNotify(SHCNE_UPDATEDIR, SHCNF_PATHA, folder, nullptr);
}

bool DeleteAtRestart(const char* name) {
    // A null destination marks the file for deletion at the next restart.
    return Guarded() && ::MoveFileExA(name, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != 0;
}

}  // namespace os
