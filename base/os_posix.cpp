// The POSIX side of the platform seam: real code pages through iconv, Windows-style
// names mapped to the file system only here ('\' becomes '/', names become UTF-8),
// attributes mapped onto the mode bits, local time through the C library.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <iconv.h>
#include <limits.h>
#include <locale.h>
#include <stdio.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <wctype.h>

#include "base/os.h"
#include "base/os_posix.h"
#include "base/paths.h"

namespace {

uint32_t gAnsiCodePage = 1252;
uint32_t gOemCodePage = 850;
uint32_t gLastError = 0;
void (*gDebugSink)(const char*) = nullptr;

struct Failure {
    int skip = 0;
    int count = 0;
};
Failure gFailures[5];

bool ShouldFail(os::posix::FailOp op) {
    Failure& f = gFailures[static_cast<int>(op)];
    if (f.count <= 0) return false;
    if (f.skip > 0) {
        f.skip--;
        return false;
    }
    f.count--;
    return true;
}

// Whether a failure of `op` is still to come, without counting a call.
bool FailureArmed(os::posix::FailOp op) { return gFailures[static_cast<int>(op)].count > 0; }

// Windows lets a file position lie anywhere past the end, where reads find nothing;
// lseek refuses positions past the largest file size. Such positions are kept here.
constexpr int kTrackedHandles = 1024;
int64_t gPositionPastLimit[kTrackedHandles];

int64_t* PastLimit(os::FileHandle file) {
    return (file >= 0 && file < kTrackedHandles) ? &gPositionPastLimit[file] : nullptr;
}

// Windows error codes the core looks at.
constexpr uint32_t kErrorFileNotFound = 2;
constexpr uint32_t kErrorPathNotFound = 3;
constexpr uint32_t kErrorAccessDenied = 5;
constexpr uint32_t kErrorAlreadyExists = 183;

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

const char* IconvName(uint32_t codePage, char* buf, size_t size) {
    if (codePage == 65001) return "UTF-8";
    if (codePage == 932) return "CP932";
    if (codePage == 936) return "CP936";
    if (codePage == 949) return "CP949";
    if (codePage == 950) return "CP950";
    snprintf(buf, size, "CP%u", codePage);
    return buf;
}

// Conversion descriptors stay open: opening one loads the code page's module, and
// closing the last one unloads it again, which costs more than most conversions.
iconv_t OpenConverter(const char* from, const char* to) {
    struct Entry {
        char from[32];
        char to[40];
        iconv_t cd;
    };
    constexpr int kSlots = 16;
    static Entry cache[kSlots];
    static int used = 0;
    static int nextToReplace = 0;
    for (int i = 0; i < used; i++) {
        if (strcmp(cache[i].from, from) == 0 && strcmp(cache[i].to, to) == 0) {
            iconv(cache[i].cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
            return cache[i].cd;
        }
    }
    if (strlen(from) >= sizeof cache[0].from || strlen(to) >= sizeof cache[0].to) {
        return (iconv_t)-1;
    }
    iconv_t cd = iconv_open(to, from);
    if (cd == (iconv_t)-1) return cd;
    int slot = used;
    if (used == kSlots) {
        slot = nextToReplace;
        nextToReplace = (nextToReplace + 1) % kSlots;
        iconv_close(cache[slot].cd);
    } else {
        used++;
    }
    snprintf(cache[slot].from, sizeof cache[slot].from, "%s", from);
    snprintf(cache[slot].to, sizeof cache[slot].to, "%s", to);
    cache[slot].cd = cd;
    return cd;
}

// Converts with iconv; returns the output byte count or -1.
long Convert(const char* from, const char* to, const void* src, size_t srcBytes, void* dst,
             size_t dstBytes) {
    iconv_t cd = OpenConverter(from, to);
    if (cd == (iconv_t)-1) return -1;
    char* in = const_cast<char*>(static_cast<const char*>(src));
    char* out = static_cast<char*>(dst);
    size_t inLeft = srcBytes, outLeft = dstBytes;
    long result = -1;
    if (iconv(cd, &in, &inLeft, &out, &outLeft) != (size_t)-1 &&
        iconv(cd, nullptr, nullptr, &out, &outLeft) != (size_t)-1) {
        result = static_cast<long>(dstBytes - outLeft);
    }
    return result;
}

// Whether the system has a best-fit form of `c` in the code page: its tables fit letters
// (dropping their accents) up to Latin Extended-A in the Central European, Cyrillic, Western,
// Greek and Turkish code pages, only those of Latin-1 in the Japanese, Chinese and Korean
// ones, and none in the others.
bool SystemFitsLetter(uint32_t codePage, char16_t c, locale_t rules) {
    const char16_t last =
        (codePage >= 1250 && codePage <= 1254)                                       ? 0x17F
        : (codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950) ? 0xFF
                                                                                     : 0;
    return c >= 0xC0 && c <= last && iswalpha_l(static_cast<wint_t>(c), rules);
}

// The best-fit form of one character in the code page `name`, when the system has one and
// it is a single character there; -1 otherwise. iconv transliterates under a fixed locale,
// so that the user's does not matter.
long BestFitChar(uint32_t codePage, const char* name, char16_t c, char* out, size_t capacity) {
    static const locale_t rules = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (rules == static_cast<locale_t>(0) || !SystemFitsLetter(codePage, c, rules)) return -1;
    char transliterating[48];
    snprintf(transliterating, sizeof transliterating, "%s//TRANSLIT", name);
    const locale_t previous = uselocale(rules);
    const long n = Convert("UTF-16LE", transliterating, &c, 2, out, capacity);
    uselocale(previous);
    if (n != 1 || out[0] == '?') return -1;
    return n;
}

size_t WideLength(const char16_t* s) {
    size_t n = 0;
    while (s[n] != 0) n++;
    return n;
}

// A system name: the wide name when given, else the narrow one, as UTF-8 with '/'.
bool SystemName(const char* name, const char16_t* wide, char* out, size_t capacity,
                bool isMask = false) {
    long n;
    if (wide != nullptr && wide[0] != 0) {
        n = Convert("UTF-16LE", "UTF-8", wide, WideLength(wide) * 2, out, capacity - 1);
    } else {
        if (name == nullptr) return false;
        char cp[16];
        n = Convert(IconvName(gAnsiCodePage, cp, sizeof cp), "UTF-8", name, strlen(name), out,
                    capacity - 1);
    }
    if (n < 0) return false;
    out[n] = 0;
    for (char* p = out; *p; p++) {
        if (*p == '\\') *p = '/';
    }
    if (out[0] == 0) return false;
    // Characters Windows refuses in names are refused here too, so that both sides
    // take the same paths through the extraction.
    for (const char* p = out; *p; p++) {
        const uint8_t c = static_cast<uint8_t>(*p);
        if (c < 32 || strchr(isMask ? "<>\"|" : "<>\"|?*", c) != nullptr) {
            gLastError = 123;  // invalid name
            return false;
        }
    }
    return true;
}

// UTF-8 from the system to the ANSI code page ('/' stays).
bool NarrowFromSystem(const char* utf8, char* out, size_t capacity) {
    char cp[16];
    const long n = Convert("UTF-8", IconvName(gAnsiCodePage, cp, sizeof cp), utf8, strlen(utf8),
                           out, capacity - 1);
    if (n < 0) return false;
    out[n] = 0;
    return true;
}

bool WideFromSystem(const char* utf8, char16_t* out, size_t capacity) {
    const long n = Convert("UTF-8", "UTF-16LE", utf8, strlen(utf8), out, (capacity - 1) * 2);
    if (n < 0) return false;
    out[n / 2] = 0;
    return true;
}

constexpr uint64_t kUnixEpochAsFileTime = 116444736000000000ULL;  // 1970-01-01 in 100 ns since 1601

uint64_t FileTimeFromTimespec(const struct timespec& ts) {
    return kUnixEpochAsFileTime + static_cast<uint64_t>(ts.tv_sec) * 10000000ULL +
           static_cast<uint64_t>(ts.tv_nsec) / 100;
}

struct timespec TimespecFromFileTime(uint64_t t) {
    struct timespec ts;
    const int64_t units = static_cast<int64_t>(t - kUnixEpochAsFileTime);
    int64_t sec = units / 10000000;
    int64_t rest = units % 10000000;
    if (rest < 0) {
        rest += 10000000;
        sec -= 1;
    }
    ts.tv_sec = static_cast<time_t>(sec);
    ts.tv_nsec = static_cast<long>(rest * 100);
    return ts;
}

uint32_t AttributesFromStat(const struct stat& st) {
    uint32_t a = S_ISDIR(st.st_mode) ? os::kAttrDirectory : os::kAttrArchive;
    if ((st.st_mode & 0222) == 0) a |= os::kAttrReadOnly;
    return a;
}

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

struct PosixFind {
    DIR* dir;
    char folder[PATH_MAX];   // system folder with a trailing '/'
    char pattern[1024];      // name part of the mask, narrow
    char prefixNarrow[1024];  // folder part of the mask as given
};

bool FillFromEntry(PosixFind* f, const char* entryName, bool wide, os::FindData* found) {
    char full[PATH_MAX + 256];
    snprintf(full, sizeof full, "%s%s", f->folder, entryName);
    struct stat st, link;
    if (stat(full, &st) != 0 && lstat(full, &st) != 0) return false;
    const bool isLink = lstat(full, &link) == 0 && S_ISLNK(link.st_mode);
    if (!NarrowFromSystem(entryName, found->name, sizeof found->name)) return false;
    found->wideName[0] = 0;
    if (wide && !WideFromSystem(entryName, found->wideName, 1024)) return false;
    found->size = static_cast<uint64_t>(st.st_size);
    found->attributes = AttributesFromStat(st) | (isLink ? os::kAttrReparsePoint : 0);
    found->modified = FileTimeFromTimespec(st.st_mtim);
    found->created = FileTimeFromTimespec(st.st_ctim);
    found->accessed = FileTimeFromTimespec(st.st_atim);
    return true;
}

bool NextMatching(PosixFind* f, bool wide, os::FindData* found) {
    while (struct dirent* e = readdir(f->dir)) {
        char narrow[1024];
        if (!NarrowFromSystem(e->d_name, narrow, sizeof narrow)) continue;
        if (!WildcardMatch(f->pattern, narrow)) continue;
        if (FillFromEntry(f, e->d_name, wide, found)) return true;
    }
    gLastError = 18;  // no more files
    return false;
}

os::NameGuard gNameGuard = nullptr;
// The check the caller installed before changes by name; false: the call changes nothing.
bool Guarded() {
    if (gNameGuard == nullptr || gNameGuard()) return true;
    gLastError = kErrorAccessDenied;
    return false;
}

// Deletes what the folder `dirfd` holds without following any link: a link is removed
// itself. True when nothing stays.
bool EmptyAt(int dirfd, int depth) {
    const int listed = dup(dirfd);
    DIR* dir = listed >= 0 ? fdopendir(listed) : nullptr;
    if (dir == nullptr) {
        if (listed >= 0) close(listed);
        return false;
    }
    bool empty = true;
    while (struct dirent* e = readdir(dir)) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
        struct stat st;
        if (fstatat(dirfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            empty = false;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            const int sub = depth < 64 ? openat(dirfd, e->d_name,
                                                O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                                       : -1;
            const bool emptied = sub >= 0 && EmptyAt(sub, depth + 1);
            if (sub >= 0) close(sub);
            if (!emptied || unlinkat(dirfd, e->d_name, AT_REMOVEDIR) != 0) empty = false;
        } else if (unlinkat(dirfd, e->d_name, 0) != 0) {
            empty = false;
        }
    }
    closedir(dir);
    return empty;
}

}  // namespace

namespace os::posix {

void SetCodePages(uint32_t ansi, uint32_t oem) {
    gAnsiCodePage = ansi;
    gOemCodePage = oem;
}

void InjectFailure(FailOp op, int count, int skip) {
    gFailures[static_cast<int>(op)].count = count;
    gFailures[static_cast<int>(op)].skip = skip;
}

void ClearFailures() {
    for (Failure& f : gFailures) f = Failure();
}

void CaptureDebugOutput(void (*sink)(const char* text)) { gDebugSink = sink; }

}  // namespace os::posix

namespace os {

void* HeapAlloc(size_t size) { return malloc(size == 0 ? 1 : size); }
void* HeapAllocZeroed(size_t size) { return calloc(size == 0 ? 1 : size, 1); }
void* HeapRealloc(void* block, size_t size) { return realloc(block, size == 0 ? 1 : size); }
void HeapFree(void* block) { free(block); }

void HintRandomAccess(void* block, size_t size) {
#ifdef MADV_HUGEPAGE
    // Only the whole pages inside the block; a failed hint changes nothing.
    const uintptr_t page = 4096;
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

uint32_t TickCount() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000 +
                                 static_cast<uint64_t>(ts.tv_nsec) / 1000000);
}

int NtVersion() { return 10; }
uint32_t LastError() { return gLastError; }
void SetLastError(uint32_t code) { gLastError = code; }

const char* CommandLine() {
    // Rebuilt from the arguments the way Windows shows a command line: the program
    // in quotes, arguments with blanks in quotes.
    static char line[4096];
    if (line[0] != 0) return line;
    FILE* f = fopen("/proc/self/cmdline", "rb");
    if (f == nullptr) return line;
    char raw[4096];
    const size_t n = fread(raw, 1, sizeof raw - 1, f);
    fclose(f);
    raw[n] = 0;
    size_t pos = 0, out = 0;
    bool first = true;
    while (pos < n && out + 4 < sizeof line) {
        const char* arg = raw + pos;
        const size_t len = strlen(arg);
        const bool quote = first || strchr(arg, ' ') != nullptr || len == 0;
        if (!first) line[out++] = ' ';
        if (quote) line[out++] = '"';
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
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return false;
    path[n] = 0;
    return NarrowFromSystem(path, out, capacity);
}

bool SetEnvironment(const char* name, const char* value) {
    return setenv(name, value, 1) == 0;
}

void DebugOutput(const char* text) {
    if (gDebugSink != nullptr) {
        gDebugSink(text);
        return;
    }
    char utf8[4096];
    char cp[16];
    const long n = Convert(IconvName(gAnsiCodePage, cp, sizeof cp), "UTF-8", text, strlen(text),
                           utf8, sizeof utf8 - 1);
    if (n >= 0) {
        utf8[n] = 0;
        fputs(utf8, stderr);
    } else {
        fputs(text, stderr);
    }
}

// The executable's string table: the same texts the Windows resources carry, in UTF-8.
struct StringEntry {
    uint32_t id;
    const char* text;
};
#define KIV_STRING(id, text) {id, text},
const StringEntry kStringTable[] = {
#include "resources/string_table.inc"
};
#undef KIV_STRING

bool LoadString(uint32_t id, char* out, int capacity) {
    for (const StringEntry& e : kStringTable) {
        if (e.id != id) continue;
        // Letters the code page lacks lose their accents, as the system's best fit does.
        char cp[16], target[32];
        snprintf(target, sizeof target, "%s//TRANSLIT", IconvName(gAnsiCodePage, cp, sizeof cp));
        const long n = Convert("UTF-8", target, e.text, strlen(e.text), out,
                               static_cast<size_t>(capacity - 1));
        if (n < 0) return false;
        out[n] = 0;
        return true;
    }
    return false;
}

uint32_t AnsiCodePage() { return gAnsiCodePage; }
uint32_t OemCodePage() { return gOemCodePage; }

int MaxCharSize(uint32_t codePage) {
    switch (codePage) {
        case 932:
        case 936:
        case 949:
        case 950:
            return 2;
        case 65001:
            return 4;
        default:
            return 1;
    }
}

bool IsLeadByte(uint32_t codePage, uint8_t byte) {
    if (MaxCharSize(codePage) != 2 || byte < 0x80) return false;
    // A lead byte alone is an incomplete sequence; a single-byte character converts.
    char cp[16];
    iconv_t cd = OpenConverter(IconvName(codePage, cp, sizeof cp), "UTF-16LE");
    if (cd == (iconv_t)-1) return false;
    char in[1] = {static_cast<char>(byte)};
    char16_t outBuf[4];
    char* ip = in;
    char* op = reinterpret_cast<char*>(outBuf);
    size_t inLeft = 1, outLeft = sizeof outBuf;
    const size_t r = iconv(cd, &ip, &inLeft, &op, &outLeft);
    return r == (size_t)-1 && errno == EINVAL;
}

int MultiByteToWide(uint32_t codePage, const char* src, int srcLength, char16_t* dst,
                    int capacity) {
    if (srcLength < 0) srcLength = static_cast<int>(strlen(src));
    if (srcLength == 0 || capacity <= 0) return 0;
    char cp[16];
    const long n = Convert(IconvName(codePage, cp, sizeof cp), "UTF-16LE", src,
                           static_cast<size_t>(srcLength), dst, static_cast<size_t>(capacity) * 2);
    return n < 0 ? 0 : static_cast<int>(n / 2);
}

int WideToMultiByte(uint32_t codePage, const char16_t* src, int srcLength, char* dst,
                    int capacity) {
    if (srcLength < 0) srcLength = static_cast<int>(WideLength(src));
    if (srcLength == 0 || capacity <= 0) return 0;
    char cp[16];
    const char* name = IconvName(codePage, cp, sizeof cp);
    // Character by character, so that one the code page lacks takes its best-fit form (a
    // letter without its accent) or else the default character '?', as the system does.
    int written = 0;
    for (int i = 0; i < srcLength; i++) {
        int units = (src[i] >= 0xD800 && src[i] < 0xDC00 && i + 1 < srcLength) ? 2 : 1;
        char buf[8];
        long n = Convert("UTF-16LE", name, src + i, static_cast<size_t>(units) * 2, buf, sizeof buf);
        // iconv spells a letter that 1258 lacks as its base and a combining accent; the
        // system does not compose.
        if (codePage == 1258 && n > 1) n = -1;
        if (n <= 0 && units == 1) n = BestFitChar(codePage, name, src[i], buf, sizeof buf);
        if (n <= 0) {
            buf[0] = '?';
            n = 1;
        }
        if (written + n > capacity) return 0;
        memcpy(dst + written, buf, static_cast<size_t>(n));
        written += static_cast<int>(n);
        i += units - 1;
    }
    return written;
}

char UpperChar(char c) {
    const uint8_t b = static_cast<uint8_t>(c);
    if (b < 0x80) return (b >= 'a' && b <= 'z') ? static_cast<char>(b - 32) : c;
    char16_t w;
    if (MultiByteToWide(gAnsiCodePage, &c, 1, &w, 1) != 1) return c;
    char16_t u = w;
    if ((w >= 0xE0 && w <= 0xFE && w != 0xF7) || (w >= 0x3B1 && w <= 0x3C9 && w != 0x3C2) ||
        (w >= 0x430 && w <= 0x44F)) {
        u = static_cast<char16_t>(w - 0x20);
    } else if (w >= 0x450 && w <= 0x45F) {
        u = static_cast<char16_t>(w - 0x50);
    } else if (w == 0xFF) {
        u = 0x178;
    } else if (w >= 0x100 && w <= 0x17F) {
        // Latin Extended-A: pairs of upper and lower case, upper first except in
        // 0x139-0x148 and 0x179-0x17E, where the lower-case letter is the even one.
        const bool evenIsLower = (w >= 0x139 && w <= 0x148) || (w >= 0x179 && w <= 0x17E);
        if (w != 0x130 && w != 0x131 && w != 0x138 && w != 0x149 && w != 0x17F) {
            if (evenIsLower && (w % 2) == 0) u = static_cast<char16_t>(w - 1);
            if (!evenIsLower && (w % 2) == 1) u = static_cast<char16_t>(w - 1);
        }
    }
    if (u == w) return c;
    char out[4];
    if (WideToMultiByte(gAnsiCodePage, &u, 1, out, sizeof out) != 1) return c;
    return out[0];
}

int CompareNoCase(const char* a, int aLength, const char* b, int bLength) {
    if (aLength < 0) aLength = static_cast<int>(strlen(a));
    if (bLength < 0) bLength = static_cast<int>(strlen(b));
    const int n = aLength < bLength ? aLength : bLength;
    for (int i = 0; i < n; i++) {
        const uint8_t x = static_cast<uint8_t>(UpperChar(a[i]));
        const uint8_t y = static_cast<uint8_t>(UpperChar(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    if (aLength == bLength) return 0;
    return aLength < bLength ? -1 : 1;
}

FileHandle OpenFile(const char* name, const char16_t* wide, bool forUpdate, bool /*shareWrite*/,
                    bool* notFound) {
    if (notFound) *notFound = false;
    if (forUpdate && !Guarded()) return kBadHandle;
    char path[PATH_MAX];
    if (!SystemName(name, wide, path, sizeof path)) {
        gLastError = kErrorFileNotFound;
        if (notFound) *notFound = true;
        return kBadHandle;
    }
    const int fd = open(path, (forUpdate ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (fd < 0) {
        SetErrorFromErrno();
        if (notFound) *notFound = errno == ENOENT;
        return kBadHandle;
    }
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        close(fd);
        gLastError = kErrorAccessDenied;
        return kBadHandle;
    }
    return fd;
}

FileHandle CreateFile(const char* name, const char16_t* wide) {
    if (!Guarded()) return kBadHandle;
    char path[PATH_MAX];
    if (ShouldFail(posix::FailOp::Create) || !SystemName(name, wide, path, sizeof path)) {
        gLastError = kErrorAccessDenied;
        return kBadHandle;
    }
    const int fd = open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        SetErrorFromErrno();
        return kBadHandle;
    }
    return fd;
}

FileHandle CreateNewFile(const char* name, const char16_t* wide) {
    if (!Guarded()) return kBadHandle;
    char path[PATH_MAX];
    // While a creation failure is injected, creations take the way of CreateFile alone, so
    // that its calls are counted as before.
    if (FailureArmed(posix::FailOp::Create) || !SystemName(name, wide, path, sizeof path)) {
        gLastError = kErrorAccessDenied;
        return kBadHandle;
    }
    const int fd = open(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        SetErrorFromErrno();
        return kBadHandle;
    }
    return fd;
}

bool CloseFile(FileHandle file) {
    if (int64_t* past = PastLimit(file)) *past = 0;
    const bool injected = ShouldFail(posix::FailOp::Close);
    const bool ok = close(static_cast<int>(file)) == 0;
    return ok && !injected;
}

int32_t ReadFile(FileHandle file, void* dst, uint32_t size) {
    if (ShouldFail(posix::FailOp::Read)) return -1;
    if (int64_t* past = PastLimit(file); past && *past > 0) return 0;
    uint8_t* p = static_cast<uint8_t*>(dst);
    uint32_t done = 0;
    while (done < size) {
        const ssize_t n = read(static_cast<int>(file), p + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return done > 0 ? static_cast<int32_t>(done) : -1;
        }
        if (n == 0) break;
        done += static_cast<uint32_t>(n);
    }
    return static_cast<int32_t>(done);
}

bool WriteFile(FileHandle file, const void* src, uint32_t size) {
    if (ShouldFail(posix::FailOp::Write)) {
        gLastError = 112;  // disk full
        return false;
    }
    const uint8_t* p = static_cast<const uint8_t*>(src);
    uint32_t done = 0;
    while (done < size) {
        const ssize_t n = write(static_cast<int>(file), p + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<uint32_t>(n);
    }
    return true;
}

bool Seek(FileHandle file, int64_t position, SeekOrigin origin, int64_t* newPosition) {
    if (ShouldFail(posix::FailOp::Seek)) return false;
    const int whence = origin == SeekOrigin::Begin ? SEEK_SET
                       : origin == SeekOrigin::Current ? SEEK_CUR
                                                       : SEEK_END;
    int64_t* past = PastLimit(file);
    if (past && *past > 0 && origin == SeekOrigin::Current) {
        position += *past;
        origin = SeekOrigin::Begin;
    }
    const off_t r = lseek(static_cast<int>(file), static_cast<off_t>(position),
                          origin == SeekOrigin::Begin ? SEEK_SET : whence);
    if (r < 0) {
        if (errno != EINVAL || origin != SeekOrigin::Begin || position < 0 || !past) return false;
        *past = position;
        if (newPosition) *newPosition = position;
        return true;
    }
    if (past) *past = 0;
    if (newPosition) *newPosition = r;
    return true;
}

bool SetEndOfFile(FileHandle file) {
    const off_t pos = lseek(static_cast<int>(file), 0, SEEK_CUR);
    return pos >= 0 && ftruncate(static_cast<int>(file), pos) == 0;
}

bool IsDevice(FileHandle file) {
    struct stat st;
    if (fstat(static_cast<int>(file), &st) != 0) return false;
    return S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode);
}

bool SetFileTimes(FileHandle file, const uint64_t* modified, const uint64_t* /*created*/,
                  const uint64_t* accessed) {
    struct timespec ts[2];
    ts[0].tv_nsec = UTIME_OMIT;
    ts[1].tv_nsec = UTIME_OMIT;
    if (accessed) ts[0] = TimespecFromFileTime(*accessed);
    if (modified) ts[1] = TimespecFromFileTime(*modified);
    return futimens(static_cast<int>(file), ts) == 0;
}

// SetAttributes below clears every write permission for read-only and adds the owner's
// otherwise: it changes nothing when that is already so.
bool HasAttributes(FileHandle file, uint32_t attributes) {
    struct stat st;
    if (fstat(static_cast<int>(file), &st) != 0) return false;
    if (attributes & kAttrReadOnly) return (st.st_mode & 0222) == 0;
    return (st.st_mode & 0200) != 0;
}

uint32_t GetAttributes(const char* name, const char16_t* wide) {
    char path[PATH_MAX];
    struct stat st;
    if (!SystemName(name, wide, path, sizeof path) || lstat(path, &st) != 0) {
        SetErrorFromErrno();
        return kInvalidAttributes;
    }
    if (S_ISLNK(st.st_mode) && stat(path, &st) != 0) return kAttrArchive;
    return AttributesFromStat(st);
}

bool SetAttributes(const char* name, const char16_t* wide, uint32_t attributes) {
    if (!Guarded()) return false;
    char path[PATH_MAX];
    struct stat st;
    if (!SystemName(name, wide, path, sizeof path) || stat(path, &st) != 0) return false;
    mode_t mode = st.st_mode & 07777;
    if (attributes & kAttrReadOnly) {
        mode &= ~static_cast<mode_t>(0222);
    } else {
        mode |= 0200;
    }
    return chmod(path, mode) == 0;
}

bool DeleteFile(const char* name, const char16_t* wide) {
    if (!Guarded()) return false;
    char path[PATH_MAX];
    if (!SystemName(name, wide, path, sizeof path)) return false;
    struct stat st;
    if (lstat(path, &st) == 0 && S_ISDIR(st.st_mode)) {
        gLastError = kErrorAccessDenied;
        return false;
    }
    if (unlink(path) != 0) {
        SetErrorFromErrno();
        return false;
    }
    return true;
}

int CreateDirectory(const char* name, const char16_t* wide) {
    if (!Guarded()) return 1;
    char path[PATH_MAX];
    if (!SystemName(name, wide, path, sizeof path)) return 1;
    if (mkdir(path, 0777) == 0) return 0;
    SetErrorFromErrno();
    return (errno == ENOENT || errno == ENOTDIR) ? 2 : 1;
}

bool SetDirectoryTimes(const char* name, const char16_t* wide, const uint64_t* modified,
                       const uint64_t* /*created*/, const uint64_t* accessed) {
    if (!Guarded()) return false;
    char path[PATH_MAX];
    if (!SystemName(name, wide, path, sizeof path)) return false;
    struct timespec ts[2];
    ts[0].tv_nsec = UTIME_OMIT;
    ts[1].tv_nsec = UTIME_OMIT;
    if (accessed) ts[0] = TimespecFromFileTime(*accessed);
    if (modified) ts[1] = TimespecFromFileTime(*modified);
    return utimensat(AT_FDCWD, path, ts, 0) == 0;
}

bool FullPath(const char* name, char* out, uint32_t capacity) {
    char path[PATH_MAX];
    if (!SystemName(name, nullptr, path, sizeof path)) return false;
    char full[PATH_MAX * 2];
    if (path[0] == '/') {
        snprintf(full, sizeof full, "%s", path);
    } else {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof cwd) == nullptr) return false;
        snprintf(full, sizeof full, "%s/%s", cwd, path);
    }
    return NarrowFromSystem(full, out, capacity);
}

bool SetCurrentDirectory(const char* name) {
    char path[PATH_MAX];
    return SystemName(name, nullptr, path, sizeof path) && chdir(path) == 0;
}

bool GetCurrentDirectory(char* out, uint32_t capacity) {
    char cwd[PATH_MAX];
    return getcwd(cwd, sizeof cwd) != nullptr && NarrowFromSystem(cwd, out, capacity);
}

FindHandle FindFirst(const char* mask, const char16_t* wide, FindData* found) {
    char path[PATH_MAX];
    if (!SystemName(mask, wide, path, sizeof path, true)) return kBadFind;
    PosixFind* f = static_cast<PosixFind*>(malloc(sizeof(PosixFind)));
    if (f == nullptr) return kBadFind;
    char* slash = strrchr(path, '/');
    const char* namePart = slash ? slash + 1 : path;
    if (slash) {
        snprintf(f->folder, sizeof f->folder, "%.*s", static_cast<int>(slash - path + 1), path);
    } else {
        snprintf(f->folder, sizeof f->folder, "./");
    }
    if (!NarrowFromSystem(namePart, f->pattern, sizeof f->pattern)) {
        free(f);
        return kBadFind;
    }
    f->dir = opendir(f->folder);
    if (f->dir == nullptr) {
        SetErrorFromErrno();
        free(f);
        return kBadFind;
    }
    if (!NextMatching(f, wide != nullptr && wide[0] != 0, found)) {
        closedir(f->dir);
        free(f);
        gLastError = kErrorFileNotFound;
        return kBadFind;
    }
    return reinterpret_cast<FindHandle>(f);
}

bool FindNext(FindHandle find, bool wide, FindData* found) {
    if (find == kBadFind) return false;
    return NextMatching(reinterpret_cast<PosixFind*>(find), wide, found);
}

void FindClose(FindHandle find) {
    if (find == kBadFind) return;
    PosixFind* f = reinterpret_cast<PosixFind*>(find);
    closedir(f->dir);
    free(f);
}

// Local time with the offset in force now, not the one at the converted moment: the
// rule the Windows side follows, so that both sides read and write the same archive times.
int64_t CurrentUtcOffsetSeconds() {
    const time_t now = time(nullptr);
    struct tm tm;
    if (localtime_r(&now, &tm) == nullptr) return 0;
    return tm.tm_gmtoff;
}

bool FileTimeToLocalCalendar(uint64_t fileTime, CalendarTime* local, uint64_t* localFileTime) {
    const uint64_t shifted =
        fileTime + static_cast<uint64_t>(CurrentUtcOffsetSeconds() * 10000000LL);
    const struct timespec ts = TimespecFromFileTime(shifted);
    struct tm tm;
    if (gmtime_r(&ts.tv_sec, &tm) == nullptr) return false;
    local->year = tm.tm_year + 1900;
    local->month = tm.tm_mon + 1;
    local->day = tm.tm_mday;
    local->hour = tm.tm_hour;
    local->minute = tm.tm_min;
    local->second = tm.tm_sec;
    local->milliseconds = static_cast<int32_t>(ts.tv_nsec / 1000000);
    local->weekday = tm.tm_wday;
    if (localFileTime) *localFileTime = shifted;
    return true;
}

bool LocalCalendarToFileTime(const CalendarTime& local, uint64_t* localFileTime) {
    if (local.month < 1 || local.month > 12 || local.day < 1 || local.day > 31 ||
        local.hour > 23 || local.minute > 59 || local.second > 59 || local.year < 1601) {
        return false;
    }
    const int64_t days = DaysFromCivil(local.year, local.month, local.day);
    const int64_t seconds = days * 86400 + local.hour * 3600 + local.minute * 60 + local.second;
    *localFileTime = kUnixEpochAsFileTime + static_cast<uint64_t>(seconds * 10000000LL) +
                     static_cast<uint64_t>(local.milliseconds) * 10000ULL;
    return true;
}

bool LocalFileTimeToFileTime(uint64_t localFileTime, uint64_t* fileTime) {
    *fileTime = localFileTime - static_cast<uint64_t>(CurrentUtcOffsetSeconds() * 10000000LL);
    return true;
}

}  // namespace os

// Environment, settings store, programs, shell folders and links. There is no registry,
// shell or restart-time deletion here: settings live in a small text file, a link is a
// desktop entry, and the special folders are those of the desktop conventions.
extern char** environ;

namespace {

void (*gSleepHook)(uint32_t) = nullptr;

const char* FindVariable(const char* name, size_t length) {
    char exact[512];
    if (length == 0 || length >= sizeof exact) return nullptr;
    memcpy(exact, name, length);
    exact[length] = 0;
    if (const char* value = getenv(exact)) return value;
    // Windows matches variable names without regard to case.
    for (char** e = environ; e != nullptr && *e != nullptr; e++) {
        if (strncasecmp(*e, exact, length) == 0 && (*e)[length] == '=') return *e + length + 1;
    }
    return nullptr;
}

// A value of the C library (UTF-8) as ANSI text; unconvertible text stays as it is.
void AnsiFromUtf8(const char* utf8, char* out, size_t capacity) {
    if (!NarrowFromSystem(utf8, out, capacity)) snprintf(out, capacity, "%s", utf8);
}

bool Utf8FromAnsi(const char* ansi, char* out, size_t capacity) {
    char cp[16];
    const long n = Convert(IconvName(gAnsiCodePage, cp, sizeof cp), "UTF-8", ansi, strlen(ansi),
                           out, capacity - 1);
    if (n < 0) return false;
    out[n] = 0;
    return true;
}

// The settings file: one value per line, "ROOT\key<TAB>name<TAB>value".
bool SettingsFile(char* out, size_t capacity) {
    if (const char* path = getenv("KIVSFX_SETTINGS")) {
        snprintf(out, capacity, "%s", path);
        return true;
    }
    const char* config = getenv("XDG_CONFIG_HOME");
    const char* home = getenv("HOME");
    if (config != nullptr && config[0] == '/') {
        snprintf(out, capacity, "%s/kivsfx/settings", config);
    } else if (home != nullptr) {
        snprintf(out, capacity, "%s/.config/kivsfx/settings", home);
    } else {
        return false;
    }
    return true;
}

// The whole settings file in a heap text (empty when missing); null on failure.
char* ReadWholeFile(const char* path) {
    FILE* f = fopen(path, "rb");
    size_t size = 0, capacity = 4096;
    char* text = static_cast<char*>(malloc(capacity));
    if (text == nullptr) {
        if (f) fclose(f);
        return nullptr;
    }
    if (f != nullptr) {
        size_t n;
        while ((n = fread(text + size, 1, capacity - size - 1, f)) > 0) {
            size += n;
            if (capacity - size - 1 == 0) {
                char* bigger = static_cast<char*>(realloc(text, capacity * 2));
                if (bigger == nullptr) break;
                text = bigger;
                capacity *= 2;
            }
        }
        fclose(f);
    }
    text[size] = 0;
    return text;
}

void SettingsPrefix(os::SettingsRoot root, const char* key, const char* name, char* out,
                    size_t capacity) {
    snprintf(out, capacity, "%s\\%s\t%s\t", root == os::SettingsRoot::CurrentUser ? "HKCU" : "HKLM",
             key, name);
}

// Finds the line that starts with `prefix`; its start, or null.
const char* FindSettingLine(const char* text, const char* prefix) {
    const size_t length = strlen(prefix);
    for (const char* line = text; *line;) {
        if (strncasecmp(line, prefix, length) == 0) return line;
        const char* end = strchr(line, '\n');
        if (end == nullptr) break;
        line = end + 1;
    }
    return nullptr;
}

// Splits a parameter text into words at blanks; double quotes group and are dropped.
int SplitWords(char* text, char** words, int capacity) {
    int count = 0;
    char* in = text;
    while (*in && count < capacity) {
        while (*in == ' ' || *in == '\t') in++;
        if (*in == 0) break;
        char* out = in;
        words[count++] = out;
        bool quoted = false;
        while (*in && (quoted || (*in != ' ' && *in != '\t'))) {
            if (*in == '"') {
                quoted = !quoted;
                in++;
                continue;
            }
            *out++ = *in++;
        }
        if (*in) in++;
        *out = 0;
    }
    return count;
}

bool Spawn(const char* file, const char* parameters, os::ProcessHandle* process) {
    char path[PATH_MAX];
    if (!SystemName(file, nullptr, path, sizeof path)) return false;
    char params[4096] = "";
    if (parameters != nullptr && !Utf8FromAnsi(parameters, params, sizeof params)) return false;
    char* argv[66];
    argv[0] = path;
    const int count = SplitWords(params, argv + 1, 64);
    argv[count + 1] = nullptr;
    pid_t pid;
    if (posix_spawnp(&pid, path, nullptr, nullptr, argv, environ) != 0) return false;
    *process = static_cast<os::ProcessHandle>(pid);
    return true;
}

bool RemoveTree(const char* path) {
    struct stat st;
    if (lstat(path, &st) != 0) return false;
    if (!S_ISDIR(st.st_mode)) return unlink(path) == 0;
    DIR* dir = opendir(path);
    if (dir == nullptr) return false;
    bool ok = true;
    while (struct dirent* e = readdir(dir)) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
        char child[PATH_MAX];
        if (snprintf(child, sizeof child, "%s/%s", path, e->d_name) >= (int)sizeof child) {
            ok = false;
            continue;
        }
        ok = RemoveTree(child) && ok;
    }
    closedir(dir);
    return rmdir(path) == 0 && ok;
}

// Quotes a desktop-entry Exec argument.
void AppendExecQuoted(char* out, size_t capacity, const char* text) {
    size_t n = strlen(out);
    if (n + 1 < capacity) out[n++] = '"';
    for (const char* p = text; *p && n + 3 < capacity; p++) {
        if (strchr("\"`$\\", *p) != nullptr) out[n++] = '\\';
        out[n++] = *p;
    }
    if (n + 1 < capacity) out[n++] = '"';
    out[n] = 0;
}

}  // namespace

namespace os::posix {

void SetSleepHook(void (*hook)(uint32_t milliseconds)) { gSleepHook = hook; }

}  // namespace os::posix

namespace os {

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
        out[n++] = *p++;
    }
    if (n >= capacity) return false;
    out[n] = 0;
    return true;
}

bool TempPath(char* out, uint32_t capacity) {
    const char* dir = getenv("TMPDIR");
    if (dir == nullptr || dir[0] != '/') dir = "/tmp";
    char path[PATH_MAX];
    snprintf(path, sizeof path, "%s%s", dir, dir[strlen(dir) - 1] == '/' ? "" : "/");
    return NarrowFromSystem(path, out, capacity);
}

bool ReadSetting(SettingsRoot root, const char* key, const char* name, char* out,
                 uint32_t capacity) {
    char file[PATH_MAX];
    if (!SettingsFile(file, sizeof file)) return false;
    char* text = ReadWholeFile(file);
    if (text == nullptr) return false;
    char prefix[4096];
    SettingsPrefix(root, key, name, prefix, sizeof prefix);
    const char* line = FindSettingLine(text, prefix);
    bool found = false;
    if (line != nullptr) {
        const char* value = line + strlen(prefix);
        const char* end = strchr(value, '\n');
        size_t length = end ? static_cast<size_t>(end - value) : strlen(value);
        if (length >= capacity) length = capacity - 1;
        memcpy(out, value, length);
        out[length] = 0;
        found = true;
    }
    free(text);
    return found;
}

bool WriteSetting(SettingsRoot root, const char* key, const char* name, const char* value) {
    char file[PATH_MAX];
    if (!SettingsFile(file, sizeof file)) return false;
    // The folder of the file, one level, as a user's configuration folder would have it.
    char folder[PATH_MAX];
    snprintf(folder, sizeof folder, "%s", file);
    if (char* slash = strrchr(folder, '/'); slash != nullptr && slash != folder) {
        *slash = 0;
        mkdir(folder, 0700);
    }
    char* text = ReadWholeFile(file);
    if (text == nullptr) return false;
    char prefix[4096];
    SettingsPrefix(root, key, name, prefix, sizeof prefix);
    const char* line = FindSettingLine(text, prefix);
    const char* rest = line;
    if (line != nullptr) {
        const char* end = strchr(line, '\n');
        rest = end ? end + 1 : line + strlen(line);
    }
    char temporary[PATH_MAX + 8];
    snprintf(temporary, sizeof temporary, "%s.new", file);
    FILE* f = fopen(temporary, "wb");
    bool ok = f != nullptr;
    if (ok) {
        if (line != nullptr) {
            fwrite(text, 1, static_cast<size_t>(line - text), f);
            fputs(rest, f);
        } else {
            fputs(text, f);
            if (text[0] != 0 && text[strlen(text) - 1] != '\n') fputc('\n', f);
        }
        fprintf(f, "%s%s\n", prefix, value);
        ok = fclose(f) == 0 && rename(temporary, file) == 0;
    }
    free(text);
    return ok;
}

bool ShellStart(const char* file, const char* parameters, const char* /*verb*/,
                const char* retryFile, ProcessHandle* process) {
    *process = kNoProcess;
    if (!Guarded()) return false;
    if (Spawn(file, parameters, process)) return true;
    if (Spawn(retryFile, parameters, process)) return true;
    char line[4200];
    snprintf(line, sizeof line, "cannot start %s\n", retryFile);
    DebugOutput(line);
    return false;
}

void WaitForProcess(ProcessHandle process) {
    if (process == kNoProcess) return;
    int status;
    while (waitpid(static_cast<pid_t>(process), &status, 0) < 0 && errno == EINTR) {
    }
}

void CloseProcess(ProcessHandle /*process*/) {}

void Sleep(uint32_t milliseconds) {
    if (gSleepHook != nullptr) {
        gSleepHook(milliseconds);
        return;
    }
    struct timespec ts;
    ts.tv_sec = milliseconds / 1000;
    ts.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

bool SpecialFolderPath(int folder, char* out, uint32_t capacity) {
    const char* home = getenv("HOME");
    const char* data = getenv("XDG_DATA_HOME");
    const char* config = getenv("XDG_CONFIG_HOME");
    const char* desktop = getenv("XDG_DESKTOP_DIR");
    char path[PATH_MAX];
    if (folder == kFolderDesktop && desktop != nullptr && desktop[0] == '/') {
        snprintf(path, sizeof path, "%s", desktop);
    } else if ((folder == kFolderPrograms || folder == kFolderStartMenu) && data != nullptr &&
               data[0] == '/') {
        snprintf(path, sizeof path, "%s/applications", data);
    } else if (folder == kFolderStartup && config != nullptr && config[0] == '/') {
        snprintf(path, sizeof path, "%s/autostart", config);
    } else if (home == nullptr || home[0] != '/') {
        return false;
    } else if (folder == kFolderDesktop) {
        snprintf(path, sizeof path, "%s/Desktop", home);
    } else if (folder == kFolderPrograms || folder == kFolderStartMenu) {
        snprintf(path, sizeof path, "%s/.local/share/applications", home);
    } else if (folder == kFolderStartup) {
        snprintf(path, sizeof path, "%s/.config/autostart", home);
    } else {
        return false;
    }
    return NarrowFromSystem(path, out, capacity);
}

bool WriteShellLink(const char* target, const char* linkPath, const char* description,
                    const char* arguments, const char* iconLocation, const char* workingFolder) {
    // The link becomes a desktop entry beside where the shell link would be.
    char link[PATH_MAX];
    if (!SystemName(linkPath, nullptr, link, sizeof link)) return false;
    const size_t length = strlen(link);
    if (length >= 4 && strcasecmp(link + length - 4, ".lnk") == 0) link[length - 4] = 0;
    if (strlen(link) + 9 > sizeof link) return false;
    strcat(link, ".desktop");
    char targetPath[PATH_MAX], name[PATH_MAX], text[4096];
    if (!SystemName(target, nullptr, targetPath, sizeof targetPath)) return false;
    const char* slash = strrchr(link, '/');
    const char* nameStart = slash ? slash + 1 : link;
    snprintf(name, sizeof name, "%.*s", static_cast<int>(strlen(nameStart) - 8), nameStart);
    FILE* f = fopen(link, "wb");
    if (f == nullptr) return false;
    fprintf(f, "[Desktop Entry]\nType=Application\nName=%s\n", name);
    char exec[8192] = "Exec=";
    AppendExecQuoted(exec, sizeof exec, targetPath);
    if (arguments != nullptr && Utf8FromAnsi(arguments, text, sizeof text)) {
        snprintf(exec + strlen(exec), sizeof exec - strlen(exec), "%s%s", text[0] == ' ' ? "" : " ",
                 text);
    }
    fprintf(f, "%s\n", exec);
    if (description != nullptr && Utf8FromAnsi(description, text, sizeof text)) {
        fprintf(f, "Comment=%s\n", text);
    }
    if (iconLocation != nullptr && SystemName(iconLocation, nullptr, text, sizeof text)) {
        fprintf(f, "Icon=%s\n", text);
    }
    if (workingFolder != nullptr && SystemName(workingFolder, nullptr, text, sizeof text)) {
        fprintf(f, "Path=%s\n", text);
    }
    const bool ok = fclose(f) == 0;
    chmod(link, 0755);
    return ok;
}

void NotifyFolderChanged(const char* /*folder*/) {}

bool DeleteTree(const char* folder) {
    char path[PATH_MAX];
    return Guarded() && SystemName(folder, nullptr, path, sizeof path) && RemoveTree(path);
}

bool MoveFile(const char* from, const char* to) {
    if (!Guarded()) return false;
    char a[PATH_MAX], b[PATH_MAX];
    struct stat st;
    if (!SystemName(from, nullptr, a, sizeof a) || !SystemName(to, nullptr, b, sizeof b)) {
        return false;
    }
    if (lstat(b, &st) == 0) return false;  // the target must not exist, as on Windows
    return rename(a, b) == 0;
}

bool DeleteAtRestart(const char* /*name*/) { return false; }

bool IsElevated() { return geteuid() == 0; }

int CreateHeldFolder(const char* name, bool restricted, HeldFolder* folder) {
    memset(folder, 0, sizeof *folder);
    char path[PATH_MAX];
    if (!SystemName(name, nullptr, path, sizeof path)) return 2;
    if (mkdir(path, restricted ? 0700 : 0777) != 0) {
        SetErrorFromErrno();
        return errno == EEXIST ? 1 : 2;
    }
    const int fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
        if (fd >= 0) close(fd);
        rmdir(path);
        return 2;
    }
    folder->handle = fd;
    folder->volume = static_cast<uint64_t>(st.st_dev);
    folder->index = static_cast<uint64_t>(st.st_ino);
    folder->held = folder->identified = true;
    return 0;
}

bool IsHeldFolder(const char* name, const HeldFolder& folder) {
    char path[PATH_MAX];
    struct stat st;
    if (!SystemName(name, nullptr, path, sizeof path) || lstat(path, &st) != 0 ||
        !S_ISDIR(st.st_mode)) {
        return false;
    }
    return !folder.identified || (static_cast<uint64_t>(st.st_dev) == folder.volume &&
                                  static_cast<uint64_t>(st.st_ino) == folder.index);
}

bool EmptyHeldFolder(const char* name, const HeldFolder& folder) {
    if (folder.held) return EmptyAt(static_cast<int>(folder.handle), 0);
    char path[PATH_MAX];
    if (!SystemName(name, nullptr, path, sizeof path)) return false;
    const int fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    const bool empty = EmptyAt(fd, 0);
    close(fd);
    return empty;
}

bool ReleaseHeldFolder(const char* name, HeldFolder* folder, bool remove) {
    if (folder->held) close(static_cast<int>(folder->handle));
    folder->held = false;
    if (!remove) return true;
    char path[PATH_MAX];
    return IsHeldFolder(name, *folder) && SystemName(name, nullptr, path, sizeof path) &&
           rmdir(path) == 0;
}

void SetNameGuard(NameGuard guard) { gNameGuard = guard; }

}  // namespace os
