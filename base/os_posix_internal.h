// What the POSIX platform files share: the Windows error codes the core looks at, injected
// failures, conversions through iconv, and Windows-style names made into system names.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <sys/stat.h>
#include <time.h>

#include "base/os.h"
#include "base/os_posix.h"

namespace os::posix_internal {

// Windows error codes the core looks at.
constexpr uint32_t kErrorFileNotFound = 2;
constexpr uint32_t kErrorPathNotFound = 3;
constexpr uint32_t kErrorAccessDenied = 5;
constexpr uint32_t kErrorAlreadyExists = 183;

// The last error from errno, as the Windows code the core looks at (os_posix.cpp).
void SetErrorFromErrno();

// Whether this call of `op` fails by injection (failure_injection_posix.cpp).
bool ShouldFail(posix::FailOp op);
// Whether a failure of `op` is still to come, without counting a call.
bool FailureArmed(posix::FailOp op);

// iconv's name of a code page, written into `buf` where it has to be made (code_page_posix.cpp).
const char* IconvName(uint32_t codePage, char* buf, size_t size);
// Converts with iconv; returns the output byte count or -1.
long Convert(const char* from, const char* to, const void* src, size_t srcBytes, void* dst,
             size_t dstBytes);
size_t WideLength(const char16_t* s);

// A system name: the wide name when given, else the narrow one, as UTF-8 with '/'
// (system_name_posix.cpp).
bool SystemName(const char* name, const char16_t* wide, char* out, size_t capacity,
                bool isMask = false);
// UTF-8 from the system to the ANSI code page ('/' stays).
bool NarrowFromSystem(const char* utf8, char* out, size_t capacity);
bool WideFromSystem(const char* utf8, char16_t* out, size_t capacity);
// A value of the C library (UTF-8) as ANSI text; unconvertible text stays as it is.
void AnsiFromUtf8(const char* utf8, char* out, size_t capacity);
bool Utf8FromAnsi(const char* ansi, char* out, size_t capacity);

// The check the caller installed before changes by name; false: the call changes nothing
// (file_posix.cpp).
bool Guarded();
uint32_t AttributesFromStat(const struct stat& st);

// File times in 100 ns since 1601 and the system's times (calendar_posix.cpp).
uint64_t FileTimeFromTimespec(const struct timespec& ts);
struct timespec TimespecFromFileTime(uint64_t t);

}  // namespace os::posix_internal
