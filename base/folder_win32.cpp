// Folders: creation, listing, the current folder, deletion of a tree, and held folders,
// made and emptied through handles so that no link leads the deletion elsewhere.
#include <windows.h>
#include <shellapi.h>

#include "base/os_win32_internal.h"

using namespace os::win32_internal;

namespace {

// What the narrow and the wide search records have alike.
template <typename FindRecord>
void fillCommon(const FindRecord& d, os::FindData* found) {
    found->size = (static_cast<uint64_t>(d.nFileSizeHigh) << 32) | d.nFileSizeLow;
    found->attributes = d.dwFileAttributes;
    found->modified = FromFileTime(d.ftLastWriteTime);
    found->created = FromFileTime(d.ftCreationTime);
    found->accessed = FromFileTime(d.ftLastAccessTime);
}

void fillFromNarrow(const WIN32_FIND_DATAA& d, os::FindData* found) {
    lstrcpynA(found->name, d.cFileName, sizeof found->name);
    found->wideName[0] = 0;
    fillCommon(d, found);
}

void fillFromWide(const WIN32_FIND_DATAW& d, os::FindData* found) {
    lstrcpynW(reinterpret_cast<wchar_t*>(found->wideName), d.cFileName, 1024);
    found->name[0] = 0;
    fillCommon(d, found);
}

// Calls of ntdll, looked up: systems outside the NT family have none.
void* ntCall(const char* name) {
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr ? reinterpret_cast<void*>(GetProcAddress(ntdll, name)) : nullptr;
}

struct NtName {
    USHORT length, capacity;
    PWSTR buffer;
};
struct NtAttributes {
    ULONG size;
    HANDLE root;
    NtName* name;
    ULONG flags;
    void* security;
    void* quality;
};
struct NtStatusBlock {
    void* status;
    ULONG_PTR information;
};
struct NtBasicInformation {
    LARGE_INTEGER created, accessed, written, changed;  // 0: unchanged
    ULONG attributes;
};
using NtCreateFileCall = LONG(WINAPI*)(HANDLE*, ACCESS_MASK, NtAttributes*, NtStatusBlock*,
                                       LARGE_INTEGER*, ULONG, ULONG, ULONG, ULONG, void*, ULONG);
using NtSetInformationFileCall = LONG(WINAPI*)(HANDLE, NtStatusBlock*, void*, ULONG, ULONG);
using FinalPathCall = DWORD(WINAPI*)(HANDLE, LPWSTR, DWORD, DWORD);
constexpr LONG kNameCollision = static_cast<LONG>(0xC0000035);  // STATUS_OBJECT_NAME_COLLISION
constexpr ULONG kCreateNew = 2;                                 // FILE_CREATE
constexpr ULONG kFolderOnly = 0x01 | 0x20 | 0x4000;  // directory, synchronous, backup intent
constexpr ULONG kBasicInformation = 4, kDispositionInformation = 13;
constexpr int kPathCapacity = 4096;

// Marks an open file or folder to be deleted when its last handle closes: the object the
// handle holds, whatever its name leads to meanwhile.
bool deleteByHandle(HANDLE h) {
    const auto set = reinterpret_cast<NtSetInformationFileCall>(ntCall("NtSetInformationFile"));
    if (set == nullptr) return false;
    NtStatusBlock status;
    BOOLEAN remove = TRUE;
    return set(h, &status, &remove, sizeof remove, kDispositionInformation) >= 0;
}

bool clearReadOnlyByHandle(HANDLE h, DWORD attributes) {
    const auto set = reinterpret_cast<NtSetInformationFileCall>(ntCall("NtSetInformationFile"));
    if (set == nullptr) return false;
    NtBasicInformation basic;
    ZeroMemory(&basic, sizeof basic);
    basic.attributes = attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
    if (basic.attributes == 0) basic.attributes = FILE_ATTRIBUTE_NORMAL;
    NtStatusBlock status;
    return set(h, &status, &basic, sizeof basic, kBasicInformation) >= 0;
}

// The system's own name of a folder for NtCreateFile: "\??\" before the full path.
bool ntPathOf(const char* name, wchar_t* out) {
    wchar_t given[kPathCapacity], full[kPathCapacity];
    if (MultiByteToWideChar(CP_ACP, 0, name, -1, given, kPathCapacity) == 0) return false;
    const DWORD n = GetFullPathNameW(given, kPathCapacity, full, nullptr);
    if (n == 0 || n >= kPathCapacity - 8) return false;
    lstrcpyW(out, L"\\??\\");
    if (full[0] == L'\\' && full[1] == L'\\') {
        if (full[2] == L'?' || full[2] == L'.') {
            lstrcatW(out, full + 4);
        } else {
            lstrcatW(out, L"UNC");
            lstrcatW(out, full + 1);
        }
    } else {
        lstrcatW(out, full);
    }
    return true;
}

// The system's account (S-1-5-18).
alignas(4) BYTE kSystemSid[] = {1, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0};

// An access list for the owner, the system and the administrators only, inherited by
// everything made inside and not by the folder from its parent.
class RestrictedAccess {
public:
    bool make() {
        HANDLE token;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
        DWORD size;
        const bool haveUser = GetTokenInformation(token, TokenUser, user, sizeof user, &size);
        CloseHandle(token);
        if (!haveUser) return false;
        bool ok = InitializeAcl(reinterpret_cast<PACL>(acl), sizeof acl, ACL_REVISION);
        const PSID sids[3] = {reinterpret_cast<TOKEN_USER*>(user)->User.Sid, kSystemSid,
                              kAdminsSid};
        for (DWORD i = 0; ok && i < 3; i++) {
            void* ace;
            ok = AddAccessAllowedAce(reinterpret_cast<PACL>(acl), ACL_REVISION, FILE_ALL_ACCESS,
                                     sids[i]) &&
                 GetAce(reinterpret_cast<PACL>(acl), i, &ace);
            if (ok) {
                static_cast<ACE_HEADER*>(ace)->AceFlags |=
                    OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;
            }
        }
        ok = ok && InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) &&
             SetSecurityDescriptorDacl(&descriptor, TRUE, reinterpret_cast<PACL>(acl), FALSE);
        descriptor.Control |= SE_DACL_PROTECTED;
        return ok;
    }
    SECURITY_DESCRIPTOR descriptor;

private:
    alignas(8) BYTE user[256];
    alignas(8) BYTE acl[512];
};

bool sameObject(const BY_HANDLE_FILE_INFORMATION& info, const os::HeldFolder& folder) {
    const uint64_t index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 &&
           (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
           info.dwVolumeSerialNumber == folder.volume && index == folder.index;
}

// An entry of a folder opened without following a link, when the system names the object
// it reached by `path` itself: an entry reached through a link has its target's name.
HANDLE openEntryAt(const wchar_t* path, DWORD access, FinalPathCall finalPath,
                   BY_HANDLE_FILE_INFORMATION* info) {
    const HANDLE h = CreateFileW(
        path, access | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return h;
    // Systems without final names have no links to files, and a link to a folder is
    // opened as itself.
    wchar_t reached[kPathCapacity];
    const DWORD n = finalPath != nullptr ? finalPath(h, reached, kPathCapacity, 0) : 1;
    if (n > 0 && n < kPathCapacity && (finalPath == nullptr || lstrcmpiW(reached, path) == 0) &&
        GetFileInformationByHandle(h, info)) {
        return h;
    }
    CloseHandle(h);
    return INVALID_HANDLE_VALUE;
}

// Deletes what the folder of `folder` holds, by handles: each entry is deleted only
// through a handle that reached the entry itself (see openEntryAt). A link is deleted
// where opening it gives the link; where the system follows it, it stays. Folders are
// emptied through a handle with no right to delete, which does not keep the system from
// listing them.
bool emptyByHandle(const wchar_t* base, FinalPathCall finalPath, int depth) {
    wchar_t mask[kPathCapacity];
    if (lstrlenW(base) >= kPathCapacity - MAX_PATH - 4) return false;
    lstrcpyW(mask, base);
    lstrcatW(mask, L"\\*");
    WIN32_FIND_DATAW found;
    const HANDLE find = FindFirstFileW(mask, &found);
    if (find == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
    bool empty = true;
    do {
        const wchar_t* entry = found.cFileName;
        if (lstrcmpW(entry, L".") == 0 || lstrcmpW(entry, L"..") == 0) continue;
        wchar_t path[kPathCapacity];
        lstrcpyW(path, base);
        lstrcatW(path, L"\\");
        lstrcatW(path, entry);
        BY_HANDLE_FILE_INFORMATION info, again;
        const HANDLE h = openEntryAt(path, 0, finalPath, &info);
        bool gone = h != INVALID_HANDLE_VALUE;
        if (gone && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
            !(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            gone = depth < 64 && emptyByHandle(path, finalPath, depth + 1);
        }
        // Deleted through a second handle, when it is the same object as the first.
        const HANDLE d = gone ? openEntryAt(path, DELETE | FILE_WRITE_ATTRIBUTES, finalPath, &again)
                              : INVALID_HANDLE_VALUE;
        gone = d != INVALID_HANDLE_VALUE &&
               again.dwVolumeSerialNumber == info.dwVolumeSerialNumber &&
               again.nFileIndexHigh == info.nFileIndexHigh &&
               again.nFileIndexLow == info.nFileIndexLow;
        if (gone && (again.dwFileAttributes & FILE_ATTRIBUTE_READONLY)) {
            clearReadOnlyByHandle(d, again.dwFileAttributes);
        }
        gone = gone && deleteByHandle(d);
        if (d != INVALID_HANDLE_VALUE) CloseHandle(d);
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
        if (!gone) empty = false;
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return empty;
}

}  // namespace

namespace os {

int CreateDirectory(const char* name, const char16_t* wide) {
    if (!Guarded()) return 1;
    LongName longName;
    const bool made = longName.make(name, wide) ? ::CreateDirectoryW(longName.get(), nullptr)
                      : wide                    ? ::CreateDirectoryW(W(wide), nullptr)
                                                : ::CreateDirectoryA(name, nullptr);
    if (made) return 0;
    const DWORD error = GetLastError();
    return (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) ? 2 : 1;
}

bool SetDirectoryTimes(const char* name, const char16_t* wide, const uint64_t* modified,
                       const uint64_t* created, const uint64_t* accessed) {
    if (!Guarded()) return false;
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    LongName longName;
    const wchar_t* wideName = longName.make(name, wide) ? longName.get() : W(wide);
    HANDLE h = wideName != nullptr
                   ? ::CreateFileW(wideName, GENERIC_WRITE, share, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS, nullptr)
                   : ::CreateFileA(name, GENERIC_WRITE, share, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const bool ok = SetFileTimes(reinterpret_cast<FileHandle>(h), modified, created, accessed);
    CloseHandle(h);
    return ok;
}

bool FullPath(const char* name, char* out, uint32_t capacity) {
    char* namePart;
    const DWORD n = ::GetFullPathNameA(name, capacity, out, &namePart);
    return n > 0 && n < capacity;
}

bool SetCurrentDirectory(const char* name) { return ::SetCurrentDirectoryA(name) != 0; }

bool GetCurrentDirectory(char* out, uint32_t capacity) {
    const DWORD n = ::GetCurrentDirectoryA(capacity, out);
    return n > 0 && n < capacity;
}

FindHandle FindFirst(const char* mask, const char16_t* wide, FindData* found) {
    HANDLE h;
    if (wide) {
        WIN32_FIND_DATAW d;
        h = ::FindFirstFileW(W(wide), &d);
        if (h != INVALID_HANDLE_VALUE) fillFromWide(d, found);
    } else {
        WIN32_FIND_DATAA d;
        h = ::FindFirstFileA(mask, &d);
        if (h != INVALID_HANDLE_VALUE) fillFromNarrow(d, found);
    }
    return h == INVALID_HANDLE_VALUE ? kBadFind : reinterpret_cast<FindHandle>(h);
}

bool FindNext(FindHandle find, bool wide, FindData* found) {
    if (wide) {
        WIN32_FIND_DATAW d;
        if (!::FindNextFileW(reinterpret_cast<HANDLE>(find), &d)) return false;
        fillFromWide(d, found);
    } else {
        WIN32_FIND_DATAA d;
        if (!::FindNextFileA(reinterpret_cast<HANDLE>(find), &d)) return false;
        fillFromNarrow(d, found);
    }
    return true;
}

void FindClose(FindHandle find) {
    if (find != kBadFind) ::FindClose(reinterpret_cast<HANDLE>(find));
}

bool DeleteTree(const char* folder) {
    if (!Guarded()) return false;
    // The source is a list of names that ends with a second terminator.
    char from[1026];
    ZeroMemory(from, sizeof from);
    lstrcpynA(from, folder, 1024);
    SHFILEOPSTRUCTA operation;
    ZeroMemory(&operation, sizeof operation);
    operation.wFunc = FO_DELETE;
    operation.pFrom = from;
    operation.fFlags = FOF_SILENT | FOF_NOCONFIRMATION;
    return SHFileOperationA(&operation) == 0;
}

int CreateHeldFolder(const char* name, bool restricted, HeldFolder* folder) {
    ZeroMemory(folder, sizeof *folder);
    const auto create = reinterpret_cast<NtCreateFileCall>(ntCall("NtCreateFile"));
    if (create == nullptr) {
        // No NT: creation is as atomic, but nothing can hold the folder.
        if (::CreateDirectoryA(name, nullptr)) return 0;
        return GetLastError() == ERROR_ALREADY_EXISTS ? 1 : 2;
    }
    wchar_t path[kPathCapacity];
    if (!ntPathOf(name, path)) return 2;
    RestrictedAccess access;
    if (restricted && !access.make()) return 2;
    NtName ntName = {static_cast<USHORT>(lstrlenW(path) * 2),
                     static_cast<USHORT>(lstrlenW(path) * 2 + 2), path};
    NtAttributes attributes = {sizeof attributes,
                               nullptr,
                               &ntName,
                               0x40 /* OBJ_CASE_INSENSITIVE */,
                               restricted ? &access.descriptor : nullptr,
                               nullptr};
    NtStatusBlock status;
    HANDLE h;
    // Reading rights make the sharing count: while the handle is open nobody can get the
    // right to delete or rename the folder.
    const LONG result =
        create(&h, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE, &attributes, &status,
               nullptr, FILE_ATTRIBUTE_NORMAL, FILE_SHARE_READ | FILE_SHARE_WRITE, kCreateNew,
               kFolderOnly, nullptr, 0);
    if (result == kNameCollision) return 1;
    if (result < 0) {
        ::SetLastError(ERROR_ACCESS_DENIED);
        return 2;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileInformationByHandle(h, &info)) {
        folder->volume = info.dwVolumeSerialNumber;
        folder->index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
        folder->identified = true;
    }
    folder->handle = reinterpret_cast<intptr_t>(h);
    folder->held = true;
    return 0;
}

bool IsHeldFolder(const char* name, const HeldFolder& folder) {
    if (!folder.identified) {
        const DWORD attributes = GetFileAttributesA(name);
        return attributes != INVALID_FILE_ATTRIBUTES &&
               (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ==
                   FILE_ATTRIBUTE_DIRECTORY;
    }
    // Opened as itself where the system can (a link then is no folder of this identity);
    // where it follows links, a link reaches another object, or the folder itself, moved.
    const HANDLE h = CreateFileA(
        name, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info;
    const bool same = GetFileInformationByHandle(h, &info) && sameObject(info, folder);
    CloseHandle(h);
    return same;
}

bool EmptyHeldFolder(const char* name, const HeldFolder& folder) {
    // No NT, no links: the shell deletes the folder with everything in it.
    if (ntCall("NtSetInformationFile") == nullptr) return DeleteTree(name);
    const auto finalPath = reinterpret_cast<FinalPathCall>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetFinalPathNameByHandleW")));
    wchar_t base[kPathCapacity], given[kPathCapacity];
    const DWORD n = folder.held && finalPath != nullptr
                        ? finalPath(reinterpret_cast<HANDLE>(folder.handle), base, kPathCapacity, 0)
                    : MultiByteToWideChar(CP_ACP, 0, name, -1, given, kPathCapacity) != 0
                        ? GetFullPathNameW(given, kPathCapacity, base, nullptr)
                        : 0;
    return n > 0 && n < kPathCapacity && emptyByHandle(base, finalPath, 0);
}

bool ReleaseHeldFolder(const char* name, HeldFolder* folder, bool remove) {
    if (folder->held) CloseHandle(reinterpret_cast<HANDLE>(folder->handle));
    folder->held = false;
    if (!remove) return true;
    if (!folder->identified) {
        return RemoveDirectoryA(name) || GetFileAttributesA(name) == INVALID_FILE_ATTRIBUTES;
    }
    if (!IsHeldFolder(name, *folder)) return false;
    // Opened again with the right to delete, and deleted by that handle once it is seen
    // to be the same folder.
    const HANDLE h = CreateFileA(
        name, DELETE | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info;
    const bool deleted =
        GetFileInformationByHandle(h, &info) && sameObject(info, *folder) && deleteByHandle(h);
    CloseHandle(h);
    return deleted;
}

}  // namespace os
