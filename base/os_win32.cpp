// The Win32 side of the platform seam: wide calls where the system is of the NT
// family and a wide name is given, the narrow ones otherwise.
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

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

// The stub links no C++ runtime allocator: every object lives on the process heap.
void* operator new(size_t size) { return HeapAlloc(GetProcessHeap(), 0, size ? size : 1); }
void* operator new[](size_t size) { return HeapAlloc(GetProcessHeap(), 0, size ? size : 1); }
void operator delete(void* p) noexcept {
    if (p) HeapFree(GetProcessHeap(), 0, p);
}
void operator delete[](void* p) noexcept {
    if (p) HeapFree(GetProcessHeap(), 0, p);
}
void operator delete(void* p, size_t) noexcept {
    if (p) HeapFree(GetProcessHeap(), 0, p);
}
void operator delete[](void* p, size_t) noexcept {
    if (p) HeapFree(GetProcessHeap(), 0, p);
}

namespace {

const wchar_t* W(const char16_t* s) { return reinterpret_cast<const wchar_t*>(s); }

uint64_t FromFileTime(const FILETIME& ft) {
    return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

FILETIME ToFileTime(uint64_t t) {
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

void FillFromNarrow(const WIN32_FIND_DATAA& d, os::FindData* found) {
    lstrcpynA(found->name, d.cFileName, sizeof found->name);
    found->wideName[0] = 0;
    found->size = (static_cast<uint64_t>(d.nFileSizeHigh) << 32) | d.nFileSizeLow;
    found->attributes = d.dwFileAttributes;
    found->modified = FromFileTime(d.ftLastWriteTime);
    found->created = FromFileTime(d.ftCreationTime);
    found->accessed = FromFileTime(d.ftLastAccessTime);
}

void FillFromWide(const WIN32_FIND_DATAW& d, os::FindData* found) {
    lstrcpynW(reinterpret_cast<wchar_t*>(found->wideName), d.cFileName, 1024);
    found->name[0] = 0;
    found->size = (static_cast<uint64_t>(d.nFileSizeHigh) << 32) | d.nFileSizeLow;
    found->attributes = d.dwFileAttributes;
    found->modified = FromFileTime(d.ftLastWriteTime);
    found->created = FromFileTime(d.ftCreationTime);
    found->accessed = FromFileTime(d.ftLastAccessTime);
}

// The check the caller installed before changes by name; false: the call changes nothing.
os::NameGuard gNameGuard = nullptr;
bool Guarded() {
    if (gNameGuard == nullptr || gNameGuard()) return true;
    ::SetLastError(ERROR_ACCESS_DENIED);
    return false;
}

// Calls of ntdll, looked up: systems outside the NT family have none.
void* NtCall(const char* name) {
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
bool DeleteByHandle(HANDLE h) {
    const auto set = reinterpret_cast<NtSetInformationFileCall>(NtCall("NtSetInformationFile"));
    if (set == nullptr) return false;
    NtStatusBlock status;
    BOOLEAN remove = TRUE;
    return set(h, &status, &remove, sizeof remove, kDispositionInformation) >= 0;
}

bool ClearReadOnlyByHandle(HANDLE h, DWORD attributes) {
    const auto set = reinterpret_cast<NtSetInformationFileCall>(NtCall("NtSetInformationFile"));
    if (set == nullptr) return false;
    NtBasicInformation basic;
    ZeroMemory(&basic, sizeof basic);
    basic.attributes = attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
    if (basic.attributes == 0) basic.attributes = FILE_ATTRIBUTE_NORMAL;
    NtStatusBlock status;
    return set(h, &status, &basic, sizeof basic, kBasicInformation) >= 0;
}

// The system's own name of a folder for NtCreateFile: "\??\" before the full path.
bool NtPathOf(const char* name, wchar_t* out) {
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

// The system's account (S-1-5-18) and the administrators' group (S-1-5-32-544).
alignas(4) BYTE kSystemSid[] = {1, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0};
alignas(4) BYTE kAdminsSid[] = {1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0, 0x20, 2, 0, 0};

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

bool SameObject(const BY_HANDLE_FILE_INFORMATION& info, const os::HeldFolder& folder) {
    const uint64_t index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 &&
           (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
           info.dwVolumeSerialNumber == folder.volume && index == folder.index;
}

// An entry of a folder opened without following a link, when the system names the object
// it reached by `path` itself: an entry reached through a link has its target's name.
HANDLE OpenEntryAt(const wchar_t* path, DWORD access, FinalPathCall finalPath,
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
// through a handle that reached the entry itself (see OpenEntryAt). A link is deleted
// where opening it gives the link; where the system follows it, it stays. Folders are
// emptied through a handle with no right to delete, which does not keep the system from
// listing them.
bool EmptyByHandle(const wchar_t* base, FinalPathCall finalPath, int depth) {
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
        const HANDLE h = OpenEntryAt(path, 0, finalPath, &info);
        bool gone = h != INVALID_HANDLE_VALUE;
        if (gone && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
            !(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            gone = depth < 64 && EmptyByHandle(path, finalPath, depth + 1);
        }
        // Deleted through a second handle, when it is the same object as the first.
        const HANDLE d = gone ? OpenEntryAt(path, DELETE | FILE_WRITE_ATTRIBUTES, finalPath, &again)
                              : INVALID_HANDLE_VALUE;
        gone = d != INVALID_HANDLE_VALUE &&
               again.dwVolumeSerialNumber == info.dwVolumeSerialNumber &&
               again.nFileIndexHigh == info.nFileIndexHigh &&
               again.nFileIndexLow == info.nFileIndexLow;
        if (gone && (again.dwFileAttributes & FILE_ATTRIBUTE_READONLY)) {
            ClearReadOnlyByHandle(d, again.dwFileAttributes);
        }
        gone = gone && DeleteByHandle(d);
        if (d != INVALID_HANDLE_VALUE) CloseHandle(d);
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
        if (!gone) empty = false;
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return empty;
}

}  // namespace

namespace os {

void* HeapAlloc(size_t size) { return ::HeapAlloc(GetProcessHeap(), 0, size ? size : 1); }

void* HeapAllocZeroed(size_t size) {
    return ::HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size ? size : 1);
}

void* HeapRealloc(void* block, size_t size) {
    return ::HeapReAlloc(GetProcessHeap(), 0, block, size ? size : 1);
}

void HeapFree(void* block) { ::HeapFree(GetProcessHeap(), 0, block); }

// Large pages need a privilege an installer does not have: nothing to do.
void HintRandomAccess(void*, size_t) {}

void ExitProcess(int code) { ::ExitProcess(static_cast<UINT>(code)); }

void RestrictLibrarySearch() {
    // Looked up: systems before Windows 7 with its update lack these calls.
    constexpr DWORD kSearchSystem32 = 0x00000800;  // LOAD_LIBRARY_SEARCH_SYSTEM32
    const HMODULE kernel = GetModuleHandleA("kernel32.dll");
    using SetDefaultDirectories = BOOL(WINAPI*)(DWORD);
    using SetDirectory = BOOL(WINAPI*)(LPCSTR);
    const auto setDefault = reinterpret_cast<SetDefaultDirectories>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")));
    if (setDefault != nullptr && setDefault(kSearchSystem32)) return;
    // Older systems: at least the current folder leaves the search; the libraries the
    // installer loads itself are named by their full path in the system folder.
    const auto setDirectory = reinterpret_cast<SetDirectory>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "SetDllDirectoryA")));
    if (setDirectory != nullptr) setDirectory("");
}

uint32_t TickCount() { return GetTickCount(); }

int NtVersion() {
    static int version = -1;
    if (version < 0) {
        OSVERSIONINFOA info;
        info.dwOSVersionInfoSize = sizeof info;
        version = 0;
        if (GetVersionExA(&info) && info.dwPlatformId == VER_PLATFORM_WIN32_NT) {
            version = static_cast<int>(info.dwMajorVersion);
        }
    }
    return version;
}

uint32_t LastError() { return GetLastError(); }
void SetLastError(uint32_t code) { ::SetLastError(code); }
const char* CommandLine() { return ::GetCommandLineA(); }

bool ModuleFileName(char* out, uint32_t capacity) {
    const DWORD n = ::GetModuleFileNameA(nullptr, out, capacity);
    return n > 0 && n < capacity;
}

bool SetEnvironment(const char* name, const char* value) {
    return ::SetEnvironmentVariableA(name, value) != 0;
}

namespace {

// Whether a debugging monitor has made the system-wide buffer for debug output. Asking
// is a call into the system for each line, which for a silent install of many files cost
// more than writing them: the answer is kept for a second.
bool MonitorListening() {
    static bool asked = false;
    static bool listening = false;
    static DWORD askedAt = 0;
    const DWORD now = GetTickCount();
    if (!asked || now - askedAt >= 1000) {
        asked = true;
        askedAt = now;
        const HANDLE buffer = OpenFileMappingA(FILE_MAP_READ, FALSE, "DBWIN_BUFFER");
        listening = buffer != nullptr;
        if (buffer != nullptr) CloseHandle(buffer);
    }
    return listening;
}

}  // namespace

// Sent only when someone can receive it: a debugger attached, or a monitor.
void DebugOutput(const char* text) {
    if (IsDebuggerPresent() || MonitorListening()) ::OutputDebugStringA(text);
}

bool LoadString(uint32_t id, char* out, int capacity) {
    return ::LoadStringA(GetModuleHandleA(nullptr), id, out, capacity) > 0;
}

uint32_t AnsiCodePage() { return GetACP(); }
uint32_t OemCodePage() { return GetOEMCP(); }

int MaxCharSize(uint32_t codePage) {
    CPINFO info;
    return GetCPInfo(codePage, &info) ? static_cast<int>(info.MaxCharSize) : 1;
}

bool IsLeadByte(uint32_t codePage, uint8_t byte) {
    return IsDBCSLeadByteEx(codePage, byte) != 0;
}

int MultiByteToWide(uint32_t codePage, const char* src, int srcLength, char16_t* dst,
                    int capacity) {
    if (srcLength < 0) srcLength = lstrlenA(src);
    if (srcLength == 0) return 0;
    return MultiByteToWideChar(codePage, 0, src, srcLength, reinterpret_cast<wchar_t*>(dst),
                               capacity);
}

int WideToMultiByte(uint32_t codePage, const char16_t* src, int srcLength, char* dst,
                    int capacity) {
    if (srcLength < 0) srcLength = lstrlenW(W(src));
    if (srcLength == 0) return 0;
    return WideCharToMultiByte(codePage, 0, W(src), srcLength, dst, capacity, nullptr, nullptr);
}

char UpperChar(char c) {
    char buffer[2] = {c, 0};
    CharUpperBuffA(buffer, 1);
    return buffer[0];
}

int CompareNoCase(const char* a, int aLength, const char* b, int bLength) {
    return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE | SORT_STRINGSORT, a, aLength, b,
                          bLength) -
           2;
}

FileHandle OpenFile(const char* name, const char16_t* wide, bool forUpdate, bool shareWrite,
                    bool* notFound) {
    if (forUpdate && !Guarded()) {
        if (notFound) *notFound = false;
        return kBadHandle;
    }
    const DWORD access = forUpdate ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
    const DWORD share = FILE_SHARE_READ | (shareWrite ? FILE_SHARE_WRITE : 0);
    LongName longName;
    HANDLE h = longName.make(name, wide)
                   ? ::CreateFileW(longName.get(), access, share, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_SEQUENTIAL_SCAN, nullptr)
               : wide ? ::CreateFileW(W(wide), access, share, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_SEQUENTIAL_SCAN, nullptr)
                      : ::CreateFileA(name, access, share, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (notFound) {
        const DWORD error = GetLastError();
        *notFound = h == INVALID_HANDLE_VALUE &&
                    (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND);
    }
    return h == INVALID_HANDLE_VALUE ? kBadHandle : reinterpret_cast<FileHandle>(h);
}

FileHandle CreateFile(const char* name, const char16_t* wide) {
    if (!Guarded()) return kBadHandle;
    const DWORD access = GENERIC_READ | GENERIC_WRITE;
    LongName longName;
    HANDLE h = longName.make(name, wide)
                   ? ::CreateFileW(longName.get(), access, FILE_SHARE_READ, nullptr,
                                   CREATE_ALWAYS, 0, nullptr)
               : wide ? ::CreateFileW(W(wide), access, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                      0, nullptr)
                      : ::CreateFileA(name, access, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0,
                                      nullptr);
    return h == INVALID_HANDLE_VALUE ? kBadHandle : reinterpret_cast<FileHandle>(h);
}

FileHandle CreateNewFile(const char* name, const char16_t* wide) {
    if (!Guarded()) return kBadHandle;
    const DWORD access = GENERIC_READ | GENERIC_WRITE;
    LongName longName;
    HANDLE h =
        longName.make(name, wide) ? ::CreateFileW(longName.get(), access, FILE_SHARE_READ, nullptr,
                                                  CREATE_NEW, 0, nullptr)
        : wide ? ::CreateFileW(W(wide), access, FILE_SHARE_READ, nullptr, CREATE_NEW, 0, nullptr)
               : ::CreateFileA(name, access, FILE_SHARE_READ, nullptr, CREATE_NEW, 0, nullptr);
    return h == INVALID_HANDLE_VALUE ? kBadHandle : reinterpret_cast<FileHandle>(h);
}

bool CloseFile(FileHandle file) { return CloseHandle(reinterpret_cast<HANDLE>(file)) != 0; }

int32_t ReadFile(FileHandle file, void* dst, uint32_t size) {
    DWORD read = 0;
    if (!::ReadFile(reinterpret_cast<HANDLE>(file), dst, size, &read, nullptr)) return -1;
    return static_cast<int32_t>(read);
}

bool WriteFile(FileHandle file, const void* src, uint32_t size) {
    DWORD written = 0;
    return ::WriteFile(reinterpret_cast<HANDLE>(file), src, size, &written, nullptr) &&
           written == size;
}

bool Seek(FileHandle file, int64_t position, SeekOrigin origin, int64_t* newPosition) {
    LONG high = static_cast<LONG>(position >> 32);
    const DWORD method = origin == SeekOrigin::Begin     ? FILE_BEGIN
                         : origin == SeekOrigin::Current ? FILE_CURRENT
                                                         : FILE_END;
    ::SetLastError(NO_ERROR);
    const DWORD low = SetFilePointer(reinterpret_cast<HANDLE>(file), static_cast<LONG>(position),
                                     &high, method);
    if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) return false;
    if (newPosition) *newPosition = (static_cast<int64_t>(high) << 32) | low;
    return true;
}

bool SetEndOfFile(FileHandle file) { return ::SetEndOfFile(reinterpret_cast<HANDLE>(file)) != 0; }

bool IsDevice(FileHandle file) {
    const DWORD type = GetFileType(reinterpret_cast<HANDLE>(file));
    return type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE;
}

bool SetFileTimes(FileHandle file, const uint64_t* modified, const uint64_t* created,
                  const uint64_t* accessed) {
    FILETIME m, c, a;
    if (modified) m = ToFileTime(*modified);
    if (created) c = ToFileTime(*created);
    if (accessed) a = ToFileTime(*accessed);
    return SetFileTime(reinterpret_cast<HANDLE>(file), created ? &c : nullptr,
                       accessed ? &a : nullptr, modified ? &m : nullptr) != 0;
}

bool HasAttributes(FileHandle file, uint32_t attributes) {
    // Read from the open handle, which costs no second opening of the file by name. The
    // call came with Windows Vista; older systems take the attributes by name as before.
    struct BasicInfo {
        LARGE_INTEGER creation, lastAccess, lastWrite, change;
        DWORD attributes;
    };
    // Looked up once. Both statics start as constants: a static set by a call would need a
    // guard from the C++ runtime, which the stub does not link.
    using GetByHandle = BOOL(WINAPI*)(HANDLE, int, void*, DWORD);
    static bool looked = false;
    static GetByHandle get = nullptr;
    if (!looked) {
        looked = true;
        get = reinterpret_cast<GetByHandle>(reinterpret_cast<void*>(
            GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetFileInformationByHandleEx")));
    }
    constexpr int kFileBasicInfo = 0;
    BasicInfo info;
    if (get == nullptr ||
        !get(reinterpret_cast<HANDLE>(file), kFileBasicInfo, &info, sizeof info)) {
        return false;
    }
    // The attributes that setting them changes; "normal" stands for none of them.
    constexpr DWORD kSettable = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_OFFLINE |
                                FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    return (info.attributes & kSettable) == (attributes & kSettable);
}

uint32_t GetAttributes(const char* name, const char16_t* wide) {
    LongName longName;
    if (longName.make(name, wide)) return ::GetFileAttributesW(longName.get());
    return wide ? ::GetFileAttributesW(W(wide)) : ::GetFileAttributesA(name);
}

bool SetAttributes(const char* name, const char16_t* wide, uint32_t attributes) {
    if (!Guarded()) return false;
    LongName longName;
    if (longName.make(name, wide)) return ::SetFileAttributesW(longName.get(), attributes) != 0;
    return (wide ? ::SetFileAttributesW(W(wide), attributes) : ::SetFileAttributesA(name, attributes)) !=
           0;
}

bool DeleteFile(const char* name, const char16_t* wide) {
    if (!Guarded()) return false;
    LongName longName;
    if (longName.make(name, wide)) return ::DeleteFileW(longName.get()) != 0;
    return (wide ? ::DeleteFileW(W(wide)) : ::DeleteFileA(name)) != 0;
}

int CreateDirectory(const char* name, const char16_t* wide) {
    if (!Guarded()) return 1;
    LongName longName;
    const bool made = longName.make(name, wide) ? ::CreateDirectoryW(longName.get(), nullptr)
                      : wide                     ? ::CreateDirectoryW(W(wide), nullptr)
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
        if (h != INVALID_HANDLE_VALUE) FillFromWide(d, found);
    } else {
        WIN32_FIND_DATAA d;
        h = ::FindFirstFileA(mask, &d);
        if (h != INVALID_HANDLE_VALUE) FillFromNarrow(d, found);
    }
    return h == INVALID_HANDLE_VALUE ? kBadFind : reinterpret_cast<FindHandle>(h);
}

bool FindNext(FindHandle find, bool wide, FindData* found) {
    if (wide) {
        WIN32_FIND_DATAW d;
        if (!::FindNextFileW(reinterpret_cast<HANDLE>(find), &d)) return false;
        FillFromWide(d, found);
    } else {
        WIN32_FIND_DATAA d;
        if (!::FindNextFileA(reinterpret_cast<HANDLE>(find), &d)) return false;
        FillFromNarrow(d, found);
    }
    return true;
}

void FindClose(FindHandle find) {
    if (find != kBadFind) ::FindClose(reinterpret_cast<HANDLE>(find));
}

bool FileTimeToLocalCalendar(uint64_t fileTime, CalendarTime* local, uint64_t* localFileTime) {
    const FILETIME utc = ToFileTime(fileTime);
    FILETIME lft;
    SYSTEMTIME st;
    if (!FileTimeToLocalFileTime(&utc, &lft) || !FileTimeToSystemTime(&lft, &st)) return false;
    local->year = st.wYear;
    local->month = st.wMonth;
    local->day = st.wDay;
    local->hour = st.wHour;
    local->minute = st.wMinute;
    local->second = st.wSecond;
    local->milliseconds = st.wMilliseconds;
    local->weekday = st.wDayOfWeek;
    if (localFileTime) *localFileTime = FromFileTime(lft);
    return true;
}

bool LocalCalendarToFileTime(const CalendarTime& local, uint64_t* localFileTime) {
    SYSTEMTIME st = {};
    st.wYear = static_cast<WORD>(local.year);
    st.wMonth = static_cast<WORD>(local.month);
    st.wDay = static_cast<WORD>(local.day);
    st.wHour = static_cast<WORD>(local.hour);
    st.wMinute = static_cast<WORD>(local.minute);
    st.wSecond = static_cast<WORD>(local.second);
    st.wMilliseconds = static_cast<WORD>(local.milliseconds);
    FILETIME ft;
    if (!SystemTimeToFileTime(&st, &ft)) return false;
    *localFileTime = FromFileTime(ft);
    return true;
}

bool LocalFileTimeToFileTime(uint64_t localFileTime, uint64_t* fileTime) {
    const FILETIME lft = ToFileTime(localFileTime);
    FILETIME utc;
    if (!::LocalFileTimeToFileTime(&lft, &utc)) return false;
    *fileTime = FromFileTime(utc);
    return true;
}

bool ExpandEnvironment(const char* text, char* out, uint32_t capacity) {
    const DWORD n = ::ExpandEnvironmentStringsA(text, out, capacity);
    return n > 0 && n <= capacity;
}

bool TempPath(char* out, uint32_t capacity) {
    const DWORD n = ::GetTempPathA(capacity, out);
    return n > 0 && n < capacity;
}

namespace {

HKEY RootKey(SettingsRoot root) {
    return root == SettingsRoot::CurrentUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
}

}  // namespace

bool ReadSetting(SettingsRoot root, const char* key, const char* name, char* out,
                 uint32_t capacity) {
    HKEY h;
    if (RegOpenKeyExA(RootKey(root), key, 0, KEY_QUERY_VALUE, &h) != ERROR_SUCCESS) return false;
    char data[1024];
    DWORD type, size = sizeof data;
    const bool ok = RegQueryValueExA(h, name, nullptr, &type, reinterpret_cast<BYTE*>(data),
                                     &size) == ERROR_SUCCESS;
    RegCloseKey(h);
    if (!ok) return false;
    // Stored data need not end with a terminator.
    if (size >= sizeof data) size = sizeof data - 1;
    data[size] = 0;
    lstrcpynA(out, data, static_cast<int>(capacity));
    return true;
}

bool WriteSetting(SettingsRoot root, const char* key, const char* name, const char* value) {
    HKEY h;
    if (RegCreateKeyExA(RootKey(root), key, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                        &h, nullptr) != ERROR_SUCCESS) {
        return false;
    }
    const bool ok = RegSetValueExA(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                                   static_cast<DWORD>(lstrlenA(value) + 1)) == ERROR_SUCCESS;
    RegCloseKey(h);
    return ok;
}

bool ShellStart(const char* file, const char* parameters, const char* verb, const char* retryFile,
                ProcessHandle* process) {
    *process = kNoProcess;
    if (!Guarded()) return false;
    SHELLEXECUTEINFOA info;
    ZeroMemory(&info, sizeof info);
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_CONNECTNETDRV | SEE_MASK_FLAG_DDEWAIT |
                 SEE_MASK_FLAG_NO_UI;
    info.nShow = SW_SHOWNORMAL;
    info.lpFile = file;
    info.lpParameters = parameters;
    info.lpVerb = verb;
    BOOL ok = ShellExecuteExA(&info);
    if (!ok) {
        // Once more with the system's own error message allowed.
        info.fMask &= ~SEE_MASK_FLAG_NO_UI;
        info.lpFile = retryFile;
        ok = ShellExecuteExA(&info);
    }
    *process = ok ? reinterpret_cast<ProcessHandle>(info.hProcess) : kNoProcess;
    return ok != 0;
}

void WaitForProcess(ProcessHandle process) {
    if (process == kNoProcess) return;
    const HANDLE h = reinterpret_cast<HANDLE>(process);
    WaitForInputIdle(h, 2000);
    WaitForSingleObject(h, INFINITE);
}

void CloseProcess(ProcessHandle process) {
    if (process != kNoProcess) CloseHandle(reinterpret_cast<HANDLE>(process));
}

void Sleep(uint32_t milliseconds) { ::Sleep(milliseconds); }

bool SpecialFolderPath(int folder, char* out, uint32_t capacity) {
    if (capacity < MAX_PATH) return false;
    IMalloc* allocator;
    if (SHGetMalloc(&allocator) != NOERROR) return false;
    LPITEMIDLIST items = nullptr;
    bool ok = SHGetSpecialFolderLocation(nullptr, folder, &items) == NOERROR &&
              SHGetPathFromIDListA(items, out);
    if (items != nullptr) allocator->Free(items);
    allocator->Release();
    return ok;
}

bool WriteShellLink(const char* target, const char* linkPath, const char* description,
                    const char* arguments, const char* iconLocation, const char* workingFolder) {
    OleInitialize(nullptr);
    bool saved = false;
    IShellLinkA* link;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                   reinterpret_cast<void**>(&link)))) {
        link->SetPath(target);
        link->SetDescription(description != nullptr ? description : "");
        if (iconLocation != nullptr) link->SetIconLocation(iconLocation, 0);
        if (arguments != nullptr) link->SetArguments(arguments);
        if (workingFolder != nullptr) link->SetWorkingDirectory(workingFolder);
        IPersistFile* file;
        if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
            WCHAR wide[MAX_PATH];
            if (MultiByteToWideChar(CP_ACP, 0, linkPath, -1, wide, MAX_PATH) > 0) {
                saved = SUCCEEDED(file->Save(wide, TRUE));
            }
            file->Release();
        }
        link->Release();
    }
    OleUninitialize();
    return saved;
}

void NotifyFolderChanged(const char* folder) {
    SHChangeNotify(SHCNE_UPDATEDIR, SHCNF_PATHA, folder, nullptr);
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

bool MoveFile(const char* from, const char* to) { return Guarded() && ::MoveFileA(from, to) != 0; }

bool DeleteAtRestart(const char* name) {
    return Guarded() && ::MoveFileExA(name, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != 0;
}

bool IsElevated() {
    HANDLE token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    bool elevated = false;
    DWORD size;
    TOKEN_ELEVATION elevation;
    alignas(8) BYTE buffer[1024];
    if (GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size)) {
        elevated = elevation.TokenIsElevated != 0;  // the system's own account too
    } else if (GetTokenInformation(token, TokenGroups, buffer, sizeof buffer, &size)) {
        // Systems before elevation: an administrator's token (and the system's) has the
        // group enabled.
        const TOKEN_GROUPS* groups = reinterpret_cast<TOKEN_GROUPS*>(buffer);
        for (DWORD i = 0; i < groups->GroupCount; i++) {
            if ((groups->Groups[i].Attributes & SE_GROUP_ENABLED) &&
                EqualSid(groups->Groups[i].Sid, kAdminsSid)) {
                elevated = true;
            }
        }
    }
    CloseHandle(token);
    return elevated;
}

int CreateHeldFolder(const char* name, bool restricted, HeldFolder* folder) {
    ZeroMemory(folder, sizeof *folder);
    const auto create = reinterpret_cast<NtCreateFileCall>(NtCall("NtCreateFile"));
    if (create == nullptr) {
        // No NT: creation is as atomic, but nothing can hold the folder.
        if (::CreateDirectoryA(name, nullptr)) return 0;
        return GetLastError() == ERROR_ALREADY_EXISTS ? 1 : 2;
    }
    wchar_t path[kPathCapacity];
    if (!NtPathOf(name, path)) return 2;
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
    const bool same = GetFileInformationByHandle(h, &info) && SameObject(info, folder);
    CloseHandle(h);
    return same;
}

bool EmptyHeldFolder(const char* name, const HeldFolder& folder) {
    // No NT, no links: the shell deletes the folder with everything in it.
    if (NtCall("NtSetInformationFile") == nullptr) return DeleteTree(name);
    const auto finalPath = reinterpret_cast<FinalPathCall>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetFinalPathNameByHandleW")));
    wchar_t base[kPathCapacity], given[kPathCapacity];
    const DWORD n = folder.held && finalPath != nullptr
                        ? finalPath(reinterpret_cast<HANDLE>(folder.handle), base, kPathCapacity, 0)
                    : MultiByteToWideChar(CP_ACP, 0, name, -1, given, kPathCapacity) != 0
                        ? GetFullPathNameW(given, kPathCapacity, base, nullptr)
                        : 0;
    return n > 0 && n < kPathCapacity && EmptyByHandle(base, finalPath, 0);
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
        GetFileInformationByHandle(h, &info) && SameObject(info, *folder) && DeleteByHandle(h);
    CloseHandle(h);
    return deleted;
}

void SetNameGuard(NameGuard guard) { gNameGuard = guard; }

}  // namespace os
