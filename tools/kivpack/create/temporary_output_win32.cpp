#include <windows.h>
#include <errno.h>
#include <fcntl.h>
#include <io.h>

#include "tools/kivpack/create/temporary_output.h"

namespace {

// What the console handler needs: a name in a static buffer and a flag. The handler runs
// on a thread of its own while the file is open, which is why the file is opened with
// FILE_SHARE_DELETE: deleted then, it goes when the process ends.
char gTemporaryName[MAX_PATH * 4];
volatile LONG gArmed = 0;

BOOL WINAPI removeTemporaryFile(DWORD) {
    if (gArmed) DeleteFileA(gTemporaryName);
    return FALSE;  // the default handler ends the process
}

void arm(const std::string& name) {
    if (name.size() >= sizeof gTemporaryName) return;
    CopyMemory(gTemporaryName, name.c_str(), name.size() + 1);
    gArmed = 1;
    SetConsoleCtrlHandler(removeTemporaryFile, TRUE);
}

void disarmSignals() {
    gArmed = 0;
    SetConsoleCtrlHandler(removeTemporaryFile, FALSE);
}

int errnoOf(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
            return EACCES;
        case ERROR_DISK_FULL:
            return ENOSPC;
        default:
            return EIO;
    }
}

}  // namespace

FILE* TemporaryOutput::create(bool) {
    arm(temporary);
    const HANDLE h =
        CreateFileA(temporary.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const int error = errnoOf(GetLastError());
        disarmSignals();
        errno = error;
        return nullptr;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
    if (fd < 0 || (file = _fdopen(fd, "wb")) == nullptr) {
        if (fd >= 0) {
            _close(fd);
        } else {
            CloseHandle(h);
        }
        DeleteFileA(temporary.c_str());
        disarmSignals();
        errno = EIO;
        return nullptr;
    }
    return file;
}

void TemporaryOutput::disarm() { disarmSignals(); }

int TemporaryOutput::closeError() { return EIO; }

int TemporaryOutput::replaceOutput(const std::string& from, const std::string& to) {
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0
               ? 0
               : errnoOf(GetLastError());
}

void TemporaryOutput::removeTemporary(const std::string& name) { DeleteFileA(name.c_str()); }
