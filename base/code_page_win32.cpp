// Code pages and the case rules of the ANSI code page, as the system has them.
#include "base/os_win32_internal.h"

using namespace os::win32_internal;

namespace os {

uint32_t AnsiCodePage() { return GetACP(); }
uint32_t OemCodePage() { return GetOEMCP(); }

int MaxCharSize(uint32_t codePage) {
    CPINFO info;
    // 1 when the system does not know the code page.
    return GetCPInfo(codePage, &info) ? static_cast<int>(info.MaxCharSize) : 1;
}

bool IsLeadByte(uint32_t codePage, uint8_t byte) { return IsDBCSLeadByteEx(codePage, byte) != 0; }

int MultiByteToWide(uint32_t codePage, const char* src, int srcLength, char16_t* dst,
                    int capacity) {
    if (srcLength < 0) srcLength = lstrlenA(src);
    // The system call fails on a zero length, so empty input returns 0 here.
    if (srcLength == 0) return 0;
    // Writes no terminator, since the length excludes it; 0 on failure, a too-small buffer too.
    return MultiByteToWideChar(codePage, 0, src, srcLength, reinterpret_cast<wchar_t*>(dst),
                               capacity);
}

int WideToMultiByte(uint32_t codePage, const char16_t* src, int srcLength, char* dst,
                    int capacity) {
    if (srcLength < 0) srcLength = lstrlenW(W(src));
    if (srcLength == 0) return 0;
    // Characters the code page lacks take the system's default character.
    return WideCharToMultiByte(codePage, 0, W(src), srcLength, dst, capacity, nullptr, nullptr);
}

char UpperChar(char c) {
    char buffer[2] = {c, 0};
    // Converts just the one byte in place; the terminator keeps the buffer a string.
    CharUpperBuffA(buffer, 1);
    return buffer[0];
}

int CompareNoCase(const char* a, int aLength, const char* b, int bLength) {
    // CompareStringA gives 1, 2 or 3 for less, equal or greater, so subtracting 2 yields -1, 0 or
    // 1; a failed call gives -2.
    return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE | SORT_STRINGSORT, a, aLength, b,
                          bLength) -
           2;
}

}  // namespace os
