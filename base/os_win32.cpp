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
    const DWORD access = GENERIC_READ | GENERIC_WRITE;
    LongName longName;
    HANDLE h = longName.make(name, wide)
                   ? ::CreateFileW(longName.get(), access, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                   0, nullptr)
               : wide ? ::CreateFileW(W(wide), access, FILE_SHARE_READ, nullptr, CREATE_NEW, 0,
                                      nullptr)
                      : ::CreateFileA(name, access, FILE_SHARE_READ, nullptr, CREATE_NEW, 0,
                                      nullptr);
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
    if (get == nullptr || !get(reinterpret_cast<HANDLE>(file), kFileBasicInfo, &info, sizeof info)) {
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
    LongName longName;
    if (longName.make(name, wide)) return ::SetFileAttributesW(longName.get(), attributes) != 0;
    return (wide ? ::SetFileAttributesW(W(wide), attributes) : ::SetFileAttributesA(name, attributes)) !=
           0;
}

bool DeleteFile(const char* name, const char16_t* wide) {
    LongName longName;
    if (longName.make(name, wide)) return ::DeleteFileW(longName.get()) != 0;
    return (wide ? ::DeleteFileW(W(wide)) : ::DeleteFileA(name)) != 0;
}

int CreateDirectory(const char* name, const char16_t* wide) {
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

bool MoveFile(const char* from, const char* to) { return ::MoveFileA(from, to) != 0; }

bool DeleteAtRestart(const char* name) {
    return ::MoveFileExA(name, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != 0;
}

}  // namespace os
