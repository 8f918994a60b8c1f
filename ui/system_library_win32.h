// Libraries the installer loads itself come from the system folder by their full path,
// never from the folder the installer was started in.
#pragma once

#include <windows.h>

HMODULE loadSystemLibrary(const char* name);
