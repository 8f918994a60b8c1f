// What the Win32 platform files share: the system's headers with the seam's names left
// alone, conversions of names and file times, long names, and the caller's name guard.
#pragma once

#include <windows.h>

// The seam's names are the system's generic names; the macros that map those to
// their A or W forms must not rename them.
#undef CreateFile
#undef DeleteFile
#undef CreateDirectory
#undef SetCurrentDirectory
#undef GetCurrentDirectory
#undef LoadString
#undef MoveFile

#include "base/os.h"

namespace os::win32_internal {

inline const wchar_t* W(const char16_t* s) { return reinterpret_cast<const wchar_t*>(s); }

inline uint64_t FromFileTime(const FILETIME& ft) {
    return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

inline FILETIME ToFileTime(uint64_t t) {
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(t);
    ft.dwHighDateTime = static_cast<DWORD>(t >> 32);
    return ft;
}

// A name for the wide calls when the full path may pass MAX_PATH: made absolute behind
// "\\?\" (or "\\?\UNC\" for a share), where the system takes paths of up to 32,767
// characters. Shorter names keep the calls they always had.
class LongName {
public:
    // False when the name is short enough for the usual calls.
    bool make(const char* name, const char16_t* wide) {
        wchar_t given[kCapacity];
        if (wide != nullptr) {
            lstrcpynW(given, W(wide), kCapacity);
        } else if (name == nullptr ||
                   MultiByteToWideChar(CP_ACP, 0, name, -1, given, kCapacity) == 0) {
            return false;
        }
        wchar_t full[kCapacity];
        const DWORD n = GetFullPathNameW(given, kCapacity, full, nullptr);
        // 248: the longest folder the usual calls create (MAX_PATH less a short name).
        if (n == 0 || n >= kCapacity || n < MAX_PATH - 12) return false;
        if (full[0] == L'\\' && full[1] == L'\\') {
            if (full[2] == L'?') {
                lstrcpynW(buffer, full, kCapacity);
            } else {
                lstrcpyW(buffer, L"\\\\?\\UNC");
                lstrcpynW(buffer + 7, full + 1, kCapacity - 8);
            }
        } else {
            lstrcpyW(buffer, L"\\\\?\\");
            lstrcpynW(buffer + 4, full, kCapacity - 5);
        }
        return true;
    }
    const wchar_t* get() const { return buffer; }

private:
    static constexpr int kCapacity = 4096;
    wchar_t buffer[kCapacity];
};

// The check the caller installed before changes by name; false: the call changes nothing
// (file_win32.cpp).
bool Guarded();

// The administrators' group (S-1-5-32-544).
alignas(4) inline BYTE kAdminsSid[] = {1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0, 0x20, 2, 0, 0};

}  // namespace os::win32_internal
