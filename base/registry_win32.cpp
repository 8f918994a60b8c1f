// The settings store: values in the registry.
#include "base/os_win32_internal.h"

using namespace os::win32_internal;

namespace os {

namespace {

HKEY rootKey(SettingsRoot root) {
    return root == SettingsRoot::CurrentUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
}

}  // namespace

bool ReadSetting(SettingsRoot root, const char* key, const char* name, char* out,
                 uint32_t capacity) {
    HKEY h;
    // The key is opened for reading only; a missing key or value gives false and leaves `out`
    // untouched.
    if (RegOpenKeyExA(rootKey(root), key, 0, KEY_QUERY_VALUE, &h) != ERROR_SUCCESS) return false;
    char data[1024];
    DWORD type, size = sizeof data;
    // A value longer than 1024 bytes does not fit `data`, and the query then fails, so such a
    // value reads as missing.
    const bool ok = RegQueryValueExA(h, name, nullptr, &type, reinterpret_cast<BYTE*>(data),
                                     &size) == ERROR_SUCCESS;
    RegCloseKey(h);
    if (!ok) return false;
    // Stored data need not end with a terminator.
    if (size >= sizeof data) size = sizeof data - 1;
    data[size] = 0;
    // `lstrcpynA` cuts to `capacity - 1` characters and always terminates.
    lstrcpynA(out, data, static_cast<int>(capacity));
    return true;
}

bool WriteSetting(SettingsRoot root, const char* key, const char* name, const char* value) {
    HKEY h;
    // Opens the key, creating it and any missing parents.
    if (RegCreateKeyExA(rootKey(root), key, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                        &h, nullptr) != ERROR_SUCCESS) {
        return false;
    }
    // The stored size counts the terminator, as REG_SZ data carries it.
    const bool ok = RegSetValueExA(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                                   static_cast<DWORD>(lstrlenA(value) + 1)) == ERROR_SUCCESS;
    RegCloseKey(h);
    return ok;
}

}  // namespace os
