/*
 * Fills a SourceStatus on Windows in two steps. It reads the attributes by name, then opens a
 * handle with no access rights, and that handle's information gives the kind, size, time and the
 * volume-and-index identity. Win32 error codes are mapped to errno values, with EIO for any code
 * not listed.
 */
#include <windows.h>
#include <errno.h>

#include "tools/kivpack/create/source_status.h"

namespace {

int errnoOf(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
            return EACCES;
        default:
            return EIO;
    }
}

}  // namespace

SourceStatus readSourceStatus(const std::string& path) {
    SourceStatus s;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) {
        s.error = errnoOf(GetLastError());
        return s;
    }
    // Opening follows a link; a link whose target is gone cannot be opened.
    const HANDLE h =
        CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        s.error = errnoOf(GetLastError());
        // The name exists but cannot be opened: with a reparse point it counts as a dangling link,
        // otherwise it stays Failed.
        if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            s.kind = SourceStatus::Kind::DanglingLink;
        }
        return s;
    }
    BY_HANDLE_FILE_INFORMATION info;
    const bool known = GetFileInformationByHandle(h, &info) != 0;
    const DWORD type = GetFileType(h);
    CloseHandle(h);
    if (!known) {
        s.error = EIO;
        return s;
    }
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        s.kind = SourceStatus::Kind::Folder;
    } else if (type == FILE_TYPE_DISK) {
        s.kind = SourceStatus::Kind::File;
        s.size = static_cast<uint64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
    } else if (type == FILE_TYPE_PIPE) {
        s.kind = SourceStatus::Kind::Fifo;
    } else {
        s.kind = SourceStatus::Kind::Device;
    }
    // FILETIME already counts 100 ns since 1601, so its two halves are joined without conversion.
    s.modified = static_cast<uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32 |
                 info.ftLastWriteTime.dwLowDateTime;
    s.readOnly = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    s.device = info.dwVolumeSerialNumber;
    s.inode = static_cast<uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
    return s;
}
