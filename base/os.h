// The platform seam: every system call of the portable core goes through here.
// base/os_win32.cpp and base/os_posix.cpp implement it; CMake builds one of them.
//
// File names arrive as a narrow name (ANSI code page) and an optional UTF-16
// name. Callers pass the wide name only when it is to be used (see UseWide in
// base/file_system.h); the platform then takes it, else the narrow one.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace os {

using FileHandle = intptr_t;
constexpr FileHandle kBadHandle = -1;
constexpr uint32_t kInvalidAttributes = 0xFFFFFFFF;

// Attribute bits as the archive and Windows define them.
constexpr uint32_t kAttrReadOnly = 0x01;
constexpr uint32_t kAttrHidden = 0x02;
constexpr uint32_t kAttrSystem = 0x04;
constexpr uint32_t kAttrDirectory = 0x10;
constexpr uint32_t kAttrArchive = 0x20;
// A link to another place (a junction or symbolic link); searches report it so that
// walks do not enter it.
constexpr uint32_t kAttrReparsePoint = 0x400;

enum class SeekOrigin { Begin, Current, End };

// Calendar fields of a time, as the system breaks it down.
struct CalendarTime {
    int32_t year, month, day, hour, minute, second, milliseconds, weekday;
};

// One entry of a directory search, names as the system reports them.
struct FindData {
    char name[1024];
    char16_t wideName[1024];  // filled on the wide calls only
    uint64_t size;
    uint32_t attributes;
    uint64_t modified, created, accessed;  // system file times (100 ns since 1601, UTC)
};
using FindHandle = intptr_t;
constexpr FindHandle kBadFind = -1;

// Memory and process.
void* HeapAlloc(size_t size);
void* HeapAllocZeroed(size_t size);
void* HeapRealloc(void* block, size_t size);
void HeapFree(void* block);
// A hint that a large block is accessed at random: where the system can, it backs the block
// with large pages, so that fewer address translations miss. Contents are unchanged.
void HintRandomAccess(void* block, size_t size);
[[noreturn]] void ExitProcess(int code);
// From here on, libraries are loaded from the system folder only, never from the
// folder the program was started in (where a planted copy may wait).
void RestrictLibrarySearch();
uint32_t TickCount();
int NtVersion();  // major version on the NT family, 0 elsewhere
uint32_t LastError();
void SetLastError(uint32_t code);
const char* CommandLine();                          // the process command line, narrow
bool ModuleFileName(char* out, uint32_t capacity);  // full path of the running executable
bool SetEnvironment(const char* name, const char* value);
void DebugOutput(const char* text);  // headless log sink
// A text of the executable's string table in the ANSI code page; false when missing.
bool LoadString(uint32_t id, char* out, int capacity);

// Code pages.
uint32_t AnsiCodePage();
uint32_t OemCodePage();
int MaxCharSize(uint32_t codePage);
bool IsLeadByte(uint32_t codePage, uint8_t byte);
// Conversions between a code page and UTF-16; counts include no terminator.
// Return the number of units or bytes written, 0 on failure or when it does not fit.
int MultiByteToWide(uint32_t codePage, const char* src, int srcLength, char16_t* dst, int capacity);
int WideToMultiByte(uint32_t codePage, const char16_t* src, int srcLength, char* dst, int capacity);
char UpperChar(char c);  // one ANSI character
// Locale comparison ignoring case: -1, 0 or +1. Lengths may be -1 (to the terminator).
int CompareNoCase(const char* a, int aLength, const char* b, int bLength);

// Files.
FileHandle OpenFile(const char* name, const char16_t* wide, bool forUpdate, bool shareWrite,
                    bool* notFound);
FileHandle CreateFile(const char* name, const char16_t* wide);
// Creates the file only when nothing exists under the name; fails otherwise.
FileHandle CreateNewFile(const char* name, const char16_t* wide);
bool CloseFile(FileHandle file);
int32_t ReadFile(FileHandle file, void* dst, uint32_t size);  // bytes; 0 at end; -1 failed
bool WriteFile(FileHandle file, const void* src, uint32_t size);
bool Seek(FileHandle file, int64_t position, SeekOrigin origin, int64_t* newPosition);
bool SetEndOfFile(FileHandle file);
bool IsDevice(FileHandle file);  // character device or pipe
// Times may be null: that time stays unchanged.
bool SetFileTimes(FileHandle file, const uint64_t* modified, const uint64_t* created,
                  const uint64_t* accessed);
// True when the open file's attributes are such that SetAttributes with `attributes` would
// change nothing; false when they differ or cannot be read.
bool HasAttributes(FileHandle file, uint32_t attributes);

// File system.
uint32_t GetAttributes(const char* name, const char16_t* wide);  // kInvalidAttributes on failure
bool SetAttributes(const char* name, const char16_t* wide, uint32_t attributes);
bool DeleteFile(const char* name, const char16_t* wide);
// 0 created, 2 a parent folder is missing, 1 other failure (for example it exists).
int CreateDirectory(const char* name, const char16_t* wide);
bool SetDirectoryTimes(const char* name, const char16_t* wide, const uint64_t* modified,
                       const uint64_t* created, const uint64_t* accessed);
bool FullPath(const char* name, char* out, uint32_t capacity);
bool SetCurrentDirectory(const char* name);
bool GetCurrentDirectory(char* out, uint32_t capacity);
FindHandle FindFirst(const char* mask, const char16_t* wide, FindData* found);
bool FindNext(FindHandle find, bool wide, FindData* found);
void FindClose(FindHandle find);

// Time: system file times (UTC) and local calendar fields.
bool FileTimeToLocalCalendar(uint64_t fileTime, CalendarTime* local, uint64_t* localFileTime);
bool LocalCalendarToFileTime(const CalendarTime& local, uint64_t* localFileTime);
bool LocalFileTimeToFileTime(uint64_t localFileTime, uint64_t* fileTime);

// Environment, shell and settings: what the install script and the actions after the
// extraction need.
// %NAME% replaced by the variable's value; an unknown name or a lone '%' stays as it is.
// False when the result does not fit (the output is then unchanged).
bool ExpandEnvironment(const char* text, char* out, uint32_t capacity);
// The system's folder for temporary files, ending in a separator.
bool TempPath(char* out, uint32_t capacity);

// Named text values in the user's or the machine's settings store (the registry on Windows).
enum class SettingsRoot { CurrentUser, LocalMachine };
bool ReadSetting(SettingsRoot root, const char* key, const char* name, char* out,
                 uint32_t capacity);
bool WriteSetting(SettingsRoot root, const char* key, const char* name, const char* value);

// Starts a program, or opens a document, from the current folder; `parameters` and
// `verb` may be null. When that fails, `retryFile` is started once more with the
// system's own error message allowed. `process` is kNoProcess when the system
// gave no process to wait for.
using ProcessHandle = intptr_t;
constexpr ProcessHandle kNoProcess = 0;
bool ShellStart(const char* file, const char* parameters, const char* verb, const char* retryFile,
                ProcessHandle* process);
// Waits until the program is ready for input and then until it has ended.
void WaitForProcess(ProcessHandle process);
void CloseProcess(ProcessHandle process);
void Sleep(uint32_t milliseconds);

// Folders of the shell, by their Windows folder numbers.
constexpr int kFolderPrograms = 2;
constexpr int kFolderStartup = 7;
constexpr int kFolderStartMenu = 11;
constexpr int kFolderDesktop = 16;
bool SpecialFolderPath(int folder, char* out, uint32_t capacity);
// Writes a shell link; description, arguments, icon and working folder may be null.
bool WriteShellLink(const char* target, const char* linkPath, const char* description,
                    const char* arguments, const char* iconLocation, const char* workingFolder);
// Tells the shell that the folder's contents changed.
void NotifyFolderChanged(const char* folder);
// Deletes a folder with everything in it, without asking.
bool DeleteTree(const char* folder);
bool MoveFile(const char* from, const char* to);
// Deletes the file when the system next starts.
bool DeleteAtRestart(const char* name);

// A folder this process made and holds open: while held it cannot be renamed, deleted or
// replaced (the hold does not share deletion), and its identity tells it from whatever
// may later stand under its name. All zero: nothing held, identity unknown.
struct HeldFolder {
    intptr_t handle;
    uint64_t volume, index;  // the identity, kept after the hold ends
    bool held;               // false where the system cannot hold folders
    bool identified;
};
// Whether this process runs with the rights of an administrator or of the system.
bool IsElevated();
// Makes the folder in one call, which fails when the name exists in any form (folder,
// file or link), and holds it. With `restricted`, only the owner, the system and the
// administrators get access to it and to what is made in it. 0 made, 1 the name exists,
// 2 another failure.
int CreateHeldFolder(const char* name, bool restricted, HeldFolder* folder);
// Whether `name` is still the held folder itself, not a link and not another object.
bool IsHeldFolder(const char* name, const HeldFolder& folder);
// Deletes what the held folder `name` contains, never entering or deleting through a link:
// a link inside goes only where the system can remove the link alone, else it stays (with
// the folders on the way to it). True when the folder is empty afterwards.
bool EmptyHeldFolder(const char* name, const HeldFolder& folder);
// Ends the hold; with `remove`, the folder is deleted too when it is empty and `name` is
// still that folder (the identity stays, so a later call may try again). True when it was
// deleted, or, without `remove`, released.
bool ReleaseHeldFolder(const char* name, HeldFolder* folder, bool remove);

// A check made before every call above that changes the file system by name or starts a
// program (creation, deletion, attributes, times, moves); when it returns false the call
// fails and changes nothing. Null: no check.
using NameGuard = bool (*)();
void SetNameGuard(NameGuard guard);

}  // namespace os
