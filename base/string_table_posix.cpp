// The executable's string table: the same texts the Windows resources carry, in UTF-8,
// given in the ANSI code page.
#include <stdio.h>
#include <string.h>

#include "base/os.h"
#include "base/os_posix_internal.h"

using namespace os::posix_internal;

namespace {

struct StringEntry {
    uint32_t id;
    const char* text;
};
#define KIV_STRING(id, text) {id, text},
const StringEntry kStringTable[] = {
#include "resources/string_table.inc"
};
#undef KIV_STRING

}  // namespace

namespace os {

bool LoadString(uint32_t id, char* out, int capacity) {
    for (const StringEntry& e : kStringTable) {
        if (e.id != id) continue;
        // Letters the code page lacks lose their accents, as the system's best fit does.
        char cp[16], target[32];
        snprintf(target, sizeof target, "%s//TRANSLIT",
                 IconvName(os::AnsiCodePage(), cp, sizeof cp));
        const long n = Convert("UTF-8", target, e.text, strlen(e.text), out,
                               static_cast<size_t>(capacity - 1));
        if (n < 0) return false;
        out[n] = 0;
        return true;
    }
    return false;
}

}  // namespace os
