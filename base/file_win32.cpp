// Files by handle and by name: long names behind "\\?\", and every change by name passes
// the caller's name guard first.
#include "base/os_win32_internal.h"

using namespace os::win32_internal;

namespace {

// Null means no guard. SetNameGuard sets it, and Guarded reads it before every change by name.
os::NameGuard gNameGuard = nullptr;

// A file opened for reading and writing, made as `disposition` says (CREATE_ALWAYS or
// CREATE_NEW).
os::FileHandle createForWriting(const char* name, const char16_t* wide, DWORD disposition) {
    // Refused before any system call, with access denied left as the last error.
    if (!Guarded()) return os::kBadHandle;
    // FILE_SHARE_READ only: other openers may read the file while it is written, but not write or
    // delete it.
    const DWORD access = GENERIC_READ | GENERIC_WRITE;
    LongName longName;
    // Uses the long form when LongName can make one, else the wide name, else the narrow one.
    HANDLE h =
        longName.make(name, wide) ? ::CreateFileW(longName.get(), access, FILE_SHARE_READ, nullptr,
                                                  disposition, 0, nullptr)
        : wide ? ::CreateFileW(W(wide), access, FILE_SHARE_READ, nullptr, disposition, 0, nullptr)
               : ::CreateFileA(name, access, FILE_SHARE_READ, nullptr, disposition, 0, nullptr);
    // INVALID_HANDLE_VALUE maps to kBadHandle, and the system's last error is kept for the caller.
    return h == INVALID_HANDLE_VALUE ? os::kBadHandle : reinterpret_cast<os::FileHandle>(h);
}

}  // namespace

namespace os::win32_internal {

bool Guarded() {
    if (gNameGuard == nullptr || gNameGuard()) return true;
    ::SetLastError(ERROR_ACCESS_DENIED);
    return false;
}

}  // namespace os::win32_internal

namespace os {

FileHandle OpenFile(const char* name, const char16_t* wide, bool forUpdate, bool shareWrite,
                    bool* notFound) {
    // Only opening for update passes the guard; notFound is false on a refusal.
    if (forUpdate && !Guarded()) {
        if (notFound) *notFound = false;
        return kBadHandle;
    }
    const DWORD access = forUpdate ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
    // shareWrite lets other processes keep writing the file while it is read.
    const DWORD share = FILE_SHARE_READ | (shareWrite ? FILE_SHARE_WRITE : 0);
    LongName longName;
    // OPEN_EXISTING never creates a file, and FILE_FLAG_SEQUENTIAL_SCAN hints at front-to-back
    // reading.
    HANDLE h = longName.make(name, wide)
                   ? ::CreateFileW(longName.get(), access, share, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_SEQUENTIAL_SCAN, nullptr)
               : wide ? ::CreateFileW(W(wide), access, share, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_SEQUENTIAL_SCAN, nullptr)
                      : ::CreateFileA(name, access, share, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (notFound) {
        // Read straight after the call, before anything can change the last error. A missing file
        // and a missing folder both count as not found.
        const DWORD error = GetLastError();
        *notFound = h == INVALID_HANDLE_VALUE &&
                    (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND);
    }
    return h == INVALID_HANDLE_VALUE ? kBadHandle : reinterpret_cast<FileHandle>(h);
}

FileHandle CreateFile(const char* name, const char16_t* wide) {
    return createForWriting(name, wide, CREATE_ALWAYS);
}

FileHandle CreateNewFile(const char* name, const char16_t* wide) {
    return createForWriting(name, wide, CREATE_NEW);
}

bool CloseFile(FileHandle file) { return CloseHandle(reinterpret_cast<HANDLE>(file)) != 0; }

int32_t ReadFile(FileHandle file, void* dst, uint32_t size) {
    DWORD read = 0;
    // -1 on failure, otherwise the bytes read, which is 0 at end of file.
    if (!::ReadFile(reinterpret_cast<HANDLE>(file), dst, size, &read, nullptr)) return -1;
    return static_cast<int32_t>(read);
}

bool WriteFile(FileHandle file, const void* src, uint32_t size) {
    DWORD written = 0;
    // A short write counts as failure, just like an error from the call.
    return ::WriteFile(reinterpret_cast<HANDLE>(file), src, size, &written, nullptr) &&
           written == size;
}

bool Seek(FileHandle file, int64_t position, SeekOrigin origin, int64_t* newPosition) {
    // The 64-bit position is split: the low 32 bits go as the distance and the high 32 bits
    // through high, which comes back holding the high half of the new position.
    LONG high = static_cast<LONG>(position >> 32);
    const DWORD method = origin == SeekOrigin::Begin     ? FILE_BEGIN
                         : origin == SeekOrigin::Current ? FILE_CURRENT
                                                         : FILE_END;
    ::SetLastError(NO_ERROR);
    const DWORD low =
        SetFilePointer(reinterpret_cast<HANDLE>(file), static_cast<LONG>(position), &high, method);
    // INVALID_SET_FILE_POINTER is also a valid low half, so the last error was cleared before the
    // call to tell a real failure apart. A new low half of 0xFFFFFFFF leaves NO_ERROR and
    // succeeds.
    if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) return false;
    // Recombined from the two halves: high 1 and low 16 give 4294967312.
    if (newPosition) *newPosition = (static_cast<int64_t>(high) << 32) | low;
    return true;
}

// Cuts or extends the file at the handle's current position.
bool SetEndOfFile(FileHandle file) { return ::SetEndOfFile(reinterpret_cast<HANDLE>(file)) != 0; }

bool IsDevice(FileHandle file) {
    const DWORD type = GetFileType(reinterpret_cast<HANDLE>(file));
    // Character devices such as the console, and pipes, count as devices; disk files and unknown
    // types do not.
    return type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE;
}

bool SetFileTimes(FileHandle file, const uint64_t* modified, const uint64_t* created,
                  const uint64_t* accessed) {
    FILETIME m, c, a;
    if (modified) m = ToFileTime(*modified);
    if (created) c = ToFileTime(*created);
    if (accessed) a = ToFileTime(*accessed);
    // Each time is converted only when given, and a null pointer leaves that time unchanged.
    // SetFileTime takes them in the order created, accessed, modified.
    return SetFileTime(reinterpret_cast<HANDLE>(file), created ? &c : nullptr,
                       accessed ? &a : nullptr, modified ? &m : nullptr) != 0;
}

bool HasAttributes(FileHandle file, uint32_t attributes) {
    // Read from the open handle, which costs no second opening of the file by name. The
    // call came with Windows Vista; older systems take the attributes by name as before.
    struct BasicInfo {
        // Laid out like the system's basic information: four times, then the attributes. Class 0
        // asks for exactly this.
        LARGE_INTEGER creation, lastAccess, lastWrite, change;
        DWORD attributes;
    };
    // Looked up once. Both statics start as constants: a static set by a call would need a
    // guard from the C++ runtime, which the stub does not link.
    using GetByHandle = BOOL(WINAPI*)(HANDLE, int, void*, DWORD);
    static bool looked = false;
    static GetByHandle get = nullptr;
    // Runs once per process; a missing export leaves get null from then on.
    if (!looked) {
        looked = true;
        get = reinterpret_cast<GetByHandle>(reinterpret_cast<void*>(
            GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetFileInformationByHandleEx")));
    }
    constexpr int kFileBasicInfo = 0;
    BasicInfo info;
    // Without the call, or when it fails, the answer is false, so the caller cannot tell a
    // mismatch from an unanswered question.
    if (get == nullptr ||
        !get(reinterpret_cast<HANDLE>(file), kFileBasicInfo, &info, sizeof info)) {
        return false;
    }
    // The attributes that setting them changes; "normal" stands for none of them.
    constexpr DWORD kSettable = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_OFFLINE |
                                FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    // Only settable bits are compared. READONLY|ARCHIVE|DIRECTORY on disk matches a request for
    // READONLY|ARCHIVE, because DIRECTORY is outside kSettable. A request of NORMAL alone matches
    // only a file with none of them.
    return (info.attributes & kSettable) == (attributes & kSettable);
}

uint32_t GetAttributes(const char* name, const char16_t* wide) {
    LongName longName;
    // Returns what the system call returns, including its failure value.
    if (longName.make(name, wide)) return ::GetFileAttributesW(longName.get());
    return wide ? ::GetFileAttributesW(W(wide)) : ::GetFileAttributesA(name);
}

bool SetAttributes(const char* name, const char16_t* wide, uint32_t attributes) {
    if (!Guarded()) return false;
    LongName longName;
    if (longName.make(name, wide)) return ::SetFileAttributesW(longName.get(), attributes) != 0;
    // The attributes go to the system unchanged.
    return (wide ? ::SetFileAttributesW(W(wide), attributes)
                 : ::SetFileAttributesA(name, attributes)) != 0;
}

bool DeleteFile(const char* name, const char16_t* wide) {
    if (!Guarded()) return false;
    LongName longName;
    if (longName.make(name, wide)) return ::DeleteFileW(longName.get()) != 0;
    return (wide ? ::DeleteFileW(W(wide)) : ::DeleteFileA(name)) != 0;
}

// Narrow names only, with no long-name form; MoveFileA fails when the target exists.
bool MoveFile(const char* from, const char* to) { return Guarded() && ::MoveFileA(from, to) != 0; }

// Null removes the guard.
void SetNameGuard(NameGuard guard) { gNameGuard = guard; }

}  // namespace os
