// The POSIX side of the platform seam, on which the core is tested natively: the process,
// its last error, memory, the environment and debug output. The other base/*_posix.cpp
// files hold the rest, one concern a file; os_posix_internal.h what they share.
#include "base/os_posix.h"

#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include "base/os.h"
#include "base/os_posix_internal.h"

extern char** environ;

using namespace os::posix_internal;

namespace {

// The Windows-style error code that LastError reports. It starts at 0 and is changed only by
// SetErrorFromErrno and SetLastError.
uint32_t gLastError = 0;
// When this is non-null, DebugOutput hands its text here and writes nothing to stderr.
void (*gDebugSink)(const char*) = nullptr;

// The name comes as a pointer and a length with no terminator, such as the text between two '%' in
// ExpandEnvironment. An exact getenv match is tried before the case-blind scan. An empty name, or
// one of 512 bytes or more, finds nothing.
const char* FindVariable(const char* name, size_t length) {
    char exact[512];
    if (length == 0 || length >= sizeof exact) return nullptr;
    memcpy(exact, name, length);
    exact[length] = 0;
    if (const char* value = getenv(exact)) return value;
    // Windows matches variable names without regard to case.
    for (char** e = environ; e != nullptr && *e != nullptr; e++) {
        // The '=' test keeps a longer name from matching its prefix. For example, "path" with
        // length 4 matches "PATH=/bin", but not "PATHEXT=.x", where byte 4 is 'E'.
        if (strncasecmp(*e, exact, length) == 0 && (*e)[length] == '=') return *e + length + 1;
    }
    return nullptr;
}

}  // namespace

namespace os::posix_internal {

// Only three errno values have codes of their own; every other one, EACCES and EIO among them, is
// reported as access denied.
void SetErrorFromErrno() {
    switch (errno) {
        case ENOENT:
            gLastError = kErrorFileNotFound;
            break;
        case ENOTDIR:
            gLastError = kErrorPathNotFound;
            break;
        case EEXIST:
            gLastError = kErrorAlreadyExists;
            break;
        default:
            gLastError = kErrorAccessDenied;
            break;
    }
}

}  // namespace os::posix_internal

namespace os::posix {

void CaptureDebugOutput(void (*sink)(const char* text)) { gDebugSink = sink; }

}  // namespace os::posix

namespace os {

// A size of 0 is raised to 1, so a zero-byte request still asks for a real block.
void* HeapAlloc(size_t size) { return malloc(size == 0 ? 1 : size); }
void* HeapAllocZeroed(size_t size) { return calloc(size == 0 ? 1 : size, 1); }
// Asking for at least 1 byte keeps realloc from treating a zero size as a request to free the
// block.
void* HeapRealloc(void* block, size_t size) { return realloc(block, size == 0 ? 1 : size); }
void HeapFree(void* block) { free(block); }

void HintRandomAccess(void* block, size_t size) {
#ifdef MADV_HUGEPAGE
    // Only the whole pages inside the block; a failed hint changes nothing.
    const uintptr_t page = 4096;
    // The start is rounded up and the end rounded down to 4096. For example, block 0x1010 with
    // size 0x3000 gives start 0x2000 and end 0x4000, so 0x2000 bytes are advised. A block that
    // holds no whole page gives end <= start, and nothing is advised.
    const uintptr_t start = (reinterpret_cast<uintptr_t>(block) + page - 1) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + size) & ~(page - 1);
    if (end > start) (void)madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#else
    (void)block;
    (void)size;
#endif
}

void RestrictLibrarySearch() {}

void ExitProcess(int code) {
    fflush(stdout);
    fflush(stderr);
    exit(code);
}

// Milliseconds of the monotonic clock, cut to 32 bits, so the count wraps after 2^32 ms (about
// 49.7 days).
uint32_t TickCount() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000 +
                                 static_cast<uint64_t>(ts.tv_nsec) / 1000000);
}

// The simulated system always reports NT major version 10.
int NtVersion() { return 10; }
uint32_t LastError() { return gLastError; }
void SetLastError(uint32_t code) { gLastError = code; }

const char* CommandLine() {
    // Rebuilt from the arguments the way Windows shows a command line: the program
    // in quotes, arguments with blanks in quotes.
    static char line[4096];
    // Built once and then returned as is. If /proc cannot be read, the line stays empty and the
    // next call tries again.
    if (line[0] != 0) return line;
    FILE* f = fopen("/proc/self/cmdline", "rb");
    if (f == nullptr) return line;
    char raw[4096];
    // The arguments are separated by NUL bytes. Reading at most 4095 bytes and adding a NUL leaves
    // even a cut-off last argument terminated.
    const size_t n = fread(raw, 1, sizeof raw - 1, f);
    fclose(f);
    raw[n] = 0;
    size_t pos = 0, out = 0;
    bool first = true;
    // The 4 bytes held back leave room for a separator blank, two quotes and the terminator. For
    // example, the arguments prog, "a b" and c give "prog" "a b" c.
    while (pos < n && out + 4 < sizeof line) {
        const char* arg = raw + pos;
        const size_t len = strlen(arg);
        // The program is always quoted. An empty argument becomes "".
        const bool quote = first || strchr(arg, ' ') != nullptr || len == 0;
        if (!first) line[out++] = ' ';
        if (quote) line[out++] = '"';
        // 3 bytes stay free for the closing quote and the terminator.
        for (size_t i = 0; i < len && out + 3 < sizeof line; i++) line[out++] = arg[i];
        if (quote) line[out++] = '"';
        pos += len + 1;
        first = false;
    }
    line[out] = 0;
    return line;
}

bool ModuleFileName(char* out, uint32_t capacity) {
    char path[PATH_MAX];
    // readlink writes no terminator, so one byte is kept free for it.
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return false;
    path[n] = 0;
    return NarrowFromSystem(path, out, capacity);
}

bool SetEnvironment(const char* name, const char* value) { return setenv(name, value, 1) == 0; }

// The text is in the ANSI code page and is converted to UTF-8 for the terminal. If the conversion
// fails, for instance when the result would pass 4095 bytes, the bytes are written unchanged.
void DebugOutput(const char* text) {
    if (gDebugSink != nullptr) {
        gDebugSink(text);
        return;
    }
    char utf8[4096];
    char cp[16];
    const long n = Convert(IconvName(AnsiCodePage(), cp, sizeof cp), "UTF-8", text, strlen(text),
                           utf8, sizeof utf8 - 1);
    if (n >= 0) {
        utf8[n] = 0;
        fputs(utf8, stderr);
    } else {
        fputs(text, stderr);
    }
}

// Each %NAME% of a set variable is replaced by its value in the ANSI code page; any other '%' is
// copied. The result is false when the text and its terminator do not fit in `capacity`.
bool ExpandEnvironment(const char* text, char* out, uint32_t capacity) {
    uint32_t n = 0;
    for (const char* p = text; *p;) {
        const char* value = nullptr;
        const char* close = *p == '%' ? strchr(p + 1, '%') : nullptr;
        if (close != nullptr) value = FindVariable(p + 1, static_cast<size_t>(close - p - 1));
        char ansi[4096];
        if (value != nullptr) {
            AnsiFromUtf8(value, ansi, sizeof ansi);
            const size_t length = strlen(ansi);
            if (n + length >= capacity) return false;
            memcpy(out + n, ansi, length);
            n += static_cast<uint32_t>(length);
            p = close + 1;
            continue;
        }
        // Not a known variable: the '%' stays, and the scan goes on after it.
        if (n + 1 >= capacity) return false;
        // Only one character is consumed, so a closing '%' can open the next pair. For example,
        // "%A%B%" with A unset and B set gives "%A" followed by B's value.
        out[n++] = *p++;
    }
    // This test is reached with nothing copied only when the text is empty and `capacity` is 0.
    if (n >= capacity) return false;
    out[n] = 0;
    return true;
}

bool TempPath(char* out, uint32_t capacity) {
    const char* dir = getenv("TMPDIR");
    // An unset, empty or relative TMPDIR falls back to /tmp. This also keeps the strlen - 1 below
    // from reading before the string.
    if (dir == nullptr || dir[0] != '/') dir = "/tmp";
    char path[PATH_MAX];
    snprintf(path, sizeof path, "%s%s", dir, dir[strlen(dir) - 1] == '/' ? "" : "/");
    return NarrowFromSystem(path, out, capacity);
}

// Elevated here means that the effective user is root.
bool IsElevated() { return geteuid() == 0; }

}  // namespace os
