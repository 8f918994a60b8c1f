// Programs started through the shell and waited for, and pauses.
#include <windows.h>
#include <shellapi.h>

#include "base/os_win32_internal.h"

using namespace os::win32_internal;

namespace os {

bool ShellStart(const char* file, const char* parameters, const char* verb, const char* retryFile,
                ProcessHandle* process) {
    *process = kNoProcess;
    if (!Guarded()) return false;
    SHELLEXECUTEINFOA info;
    ZeroMemory(&info, sizeof info);
    info.cbSize = sizeof info;
    // NOCLOSEPROCESS makes the shell fill `hProcess`, the handle that `WaitForProcess` and
    // `CloseProcess` later use. NO_UI keeps the first attempt from showing error dialogs.
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_CONNECTNETDRV | SEE_MASK_FLAG_DDEWAIT |
                 SEE_MASK_FLAG_NO_UI;
    info.nShow = SW_SHOWNORMAL;
    info.lpFile = file;
    info.lpParameters = parameters;
    info.lpVerb = verb;
    BOOL ok = ShellExecuteExA(&info);
    if (!ok) {
        // Once more with the system's own error message allowed.
        info.fMask &= ~SEE_MASK_FLAG_NO_UI;
        // The retry keeps the same parameters and verb.
        info.lpFile = retryFile;
        ok = ShellExecuteExA(&info);
    }
    *process = ok ? reinterpret_cast<ProcessHandle>(info.hProcess) : kNoProcess;
    return ok != 0;
}

void WaitForProcess(ProcessHandle process) {
    if (process == kNoProcess) return;
    const HANDLE h = reinterpret_cast<HANDLE>(process);
    // Waits up to 2000 ms for the program to settle into input, then without limit for it to end.
    WaitForInputIdle(h, 2000);
    WaitForSingleObject(h, INFINITE);
}

void CloseProcess(ProcessHandle process) {
    // Releases the handle that NOCLOSEPROCESS left open.
    if (process != kNoProcess) CloseHandle(reinterpret_cast<HANDLE>(process));
}

void Sleep(uint32_t milliseconds) { ::Sleep(milliseconds); }

}  // namespace os
