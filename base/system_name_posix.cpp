// Windows-style names mapped to the file system: '\' becomes '/', names become UTF-8
// from the wide name or the ANSI code page, and system names come back the other way.
#include <stdio.h>
#include <string.h>

#include "base/os.h"
#include "base/os_posix_internal.h"

namespace os::posix_internal {

bool SystemName(const char* name, const char16_t* wide, char* out, size_t capacity, bool isMask) {
    long n;
    if (wide != nullptr && wide[0] != 0) {
        n = Convert("UTF-16LE", "UTF-8", wide, WideLength(wide) * 2, out, capacity - 1);
    } else {
        if (name == nullptr) return false;
        char cp[16];
        n = Convert(IconvName(os::AnsiCodePage(), cp, sizeof cp), "UTF-8", name, strlen(name), out,
                    capacity - 1);
    }
    if (n < 0) return false;
    out[n] = 0;
    for (char* p = out; *p; p++) {
        if (*p == '\\') *p = '/';
    }
    if (out[0] == 0) return false;
    // Characters Windows refuses in names are refused here too, so that both sides
    // take the same paths through the extraction.
    for (const char* p = out; *p; p++) {
        const uint8_t c = static_cast<uint8_t>(*p);
        if (c < 32 || strchr(isMask ? "<>\"|" : "<>\"|?*", c) != nullptr) {
            os::SetLastError(123);  // invalid name
            return false;
        }
    }
    return true;
}

// UTF-8 from the system to the ANSI code page ('/' stays).
bool NarrowFromSystem(const char* utf8, char* out, size_t capacity) {
    char cp[16];
    const long n = Convert("UTF-8", IconvName(os::AnsiCodePage(), cp, sizeof cp), utf8,
                           strlen(utf8), out, capacity - 1);
    if (n < 0) return false;
    out[n] = 0;
    return true;
}

bool WideFromSystem(const char* utf8, char16_t* out, size_t capacity) {
    const long n = Convert("UTF-8", "UTF-16LE", utf8, strlen(utf8), out, (capacity - 1) * 2);
    if (n < 0) return false;
    out[n / 2] = 0;
    return true;
}

void AnsiFromUtf8(const char* utf8, char* out, size_t capacity) {
    if (!NarrowFromSystem(utf8, out, capacity)) snprintf(out, capacity, "%s", utf8);
}

bool Utf8FromAnsi(const char* ansi, char* out, size_t capacity) {
    char cp[16];
    const long n = Convert(IconvName(os::AnsiCodePage(), cp, sizeof cp), "UTF-8", ansi,
                           strlen(ansi), out, capacity - 1);
    if (n < 0) return false;
    out[n] = 0;
    return true;
}

}  // namespace os::posix_internal
