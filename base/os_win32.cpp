// The Win32 side of the platform seam: wide calls where the system is of the NT
// family and a wide name is given, the narrow ones otherwise. This file holds the process,
// its errors, memory, the environment and debug output; the other base/*_win32.cpp files
// hold the rest, one concern a file, and os_win32_internal.h what they share.
#include "base/os_win32_internal.h"

using namespace os::win32_internal;

// The stub links no C++ runtime allocator: every object lives on the process heap.
void* operator new(size_t size) { return HeapAlloc(GetProcessHeap(), 0, size ? size : 1); }
void* operator new[](size_t size) { return HeapAlloc(GetProcessHeap(), 0, size ? size : 1); }
void operator delete(void* p) noexcept {
    if (p) HeapFree(GetProcessHeap(), 0, p);
}
void operator delete[](void* p) noexcept {
    if (p) HeapFree(GetProcessHeap(), 0, p);
}
void operator delete(void* p, size_t) noexcept {
    if (p) HeapFree(GetProcessHeap(), 0, p);
}
void operator delete[](void* p, size_t) noexcept {
    if (p) HeapFree(GetProcessHeap(), 0, p);
}

namespace os {

void* HeapAlloc(size_t size) { return ::HeapAlloc(GetProcessHeap(), 0, size ? size : 1); }

void* HeapAllocZeroed(size_t size) {
    return ::HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size ? size : 1);
}

void* HeapRealloc(void* block, size_t size) {
    return ::HeapReAlloc(GetProcessHeap(), 0, block, size ? size : 1);
}

void HeapFree(void* block) { ::HeapFree(GetProcessHeap(), 0, block); }

// Large pages need a privilege an installer does not have: nothing to do.
void HintRandomAccess(void*, size_t) {}

void ExitProcess(int code) { ::ExitProcess(static_cast<UINT>(code)); }

void RestrictLibrarySearch() {
    // Looked up: systems before Windows 7 with its update lack these calls.
    constexpr DWORD kSearchSystem32 = 0x00000800;  // LOAD_LIBRARY_SEARCH_SYSTEM32
    const HMODULE kernel = GetModuleHandleA("kernel32.dll");
    using SetDefaultDirectories = BOOL(WINAPI*)(DWORD);
    using SetDirectory = BOOL(WINAPI*)(LPCSTR);
    const auto setDefault = reinterpret_cast<SetDefaultDirectories>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")));
    if (setDefault != nullptr && setDefault(kSearchSystem32)) return;
    // Older systems: at least the current folder leaves the search; the libraries the
    // installer loads itself are named by their full path in the system folder.
    const auto setDirectory = reinterpret_cast<SetDirectory>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "SetDllDirectoryA")));
    if (setDirectory != nullptr) setDirectory("");
}

uint32_t TickCount() { return GetTickCount(); }

int NtVersion() {
    static int version = -1;
    if (version < 0) {
        OSVERSIONINFOA info;
        info.dwOSVersionInfoSize = sizeof info;
        version = 0;
        if (GetVersionExA(&info) && info.dwPlatformId == VER_PLATFORM_WIN32_NT) {
            version = static_cast<int>(info.dwMajorVersion);
        }
    }
    return version;
}

uint32_t LastError() { return GetLastError(); }
void SetLastError(uint32_t code) { ::SetLastError(code); }
const char* CommandLine() { return ::GetCommandLineA(); }

bool ModuleFileName(char* out, uint32_t capacity) {
    const DWORD n = ::GetModuleFileNameA(nullptr, out, capacity);
    return n > 0 && n < capacity;
}

bool SetEnvironment(const char* name, const char* value) {
    return ::SetEnvironmentVariableA(name, value) != 0;
}

namespace {

// Whether a debugging monitor has made the system-wide buffer for debug output. Asking
// is a call into the system for each line, which for a silent install of many files cost
// more than writing them: the answer is kept for a second.
bool MonitorListening() {
    static bool asked = false;
    static bool listening = false;
    static DWORD askedAt = 0;
    const DWORD now = GetTickCount();
    if (!asked || now - askedAt >= 1000) {
        asked = true;
        askedAt = now;
        const HANDLE buffer = OpenFileMappingA(FILE_MAP_READ, FALSE, "DBWIN_BUFFER");
        listening = buffer != nullptr;
        if (buffer != nullptr) CloseHandle(buffer);
    }
    return listening;
}

}  // namespace

// Sent only when someone can receive it: a debugger attached, or a monitor.
void DebugOutput(const char* text) {
    if (IsDebuggerPresent() || MonitorListening()) ::OutputDebugStringA(text);
}

bool ExpandEnvironment(const char* text, char* out, uint32_t capacity) {
    const DWORD n = ::ExpandEnvironmentStringsA(text, out, capacity);
    return n > 0 && n <= capacity;
}

bool TempPath(char* out, uint32_t capacity) {
    const DWORD n = ::GetTempPathA(capacity, out);
    return n > 0 && n < capacity;
}

bool IsElevated() {
    HANDLE token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    bool elevated = false;
    DWORD size;
    TOKEN_ELEVATION elevation;
    alignas(8) BYTE buffer[1024];
    if (GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size)) {
        elevated = elevation.TokenIsElevated != 0;  // the system's own account too
    } else if (GetTokenInformation(token, TokenGroups, buffer, sizeof buffer, &size)) {
        // Systems before elevation: an administrator's token (and the system's) has the
        // group enabled.
        const TOKEN_GROUPS* groups = reinterpret_cast<TOKEN_GROUPS*>(buffer);
        for (DWORD i = 0; i < groups->GroupCount; i++) {
            if ((groups->Groups[i].Attributes & SE_GROUP_ENABLED) &&
                EqualSid(groups->Groups[i].Sid, kAdminsSid)) {
                elevated = true;
            }
        }
    }
    CloseHandle(token);
    return elevated;
}

}  // namespace os
