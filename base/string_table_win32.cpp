// The executable's string table, from its resources.
#include "base/os_win32_internal.h"

using namespace os::win32_internal;

namespace os {

bool LoadString(uint32_t id, char* out, int capacity) {
    return ::LoadStringA(GetModuleHandleA(nullptr), id, out, capacity) > 0;
}

}  // namespace os
