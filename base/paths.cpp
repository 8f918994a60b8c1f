// Path rules. Functions that walk narrow text by characters step over double-byte
// characters, so that a trail byte is never taken for a separator, dot or colon.
#include "base/paths.h"

#include <string.h>

#include "base/charset.h"
#include "base/strings.h"

// Returns the part after the last separator, else after a drive "X:", else the whole path. For
// example, "C:\dir\a.txt" gives "a.txt", "C:a.txt" gives "a.txt", and "dir\" gives the empty tail.
const char* NamePartOf(const char* path) {
    const char* afterSeparator = nullptr;
    for (const char* p = path; *p; p = NextChar(p)) {
        if (IsPathSeparator(*p)) afterSeparator = p + 1;
    }
    if (afterSeparator) return afterSeparator;
    // Testing for a lead byte keeps a double-byte character whose second byte is ':' from being
    // read as a drive.
    if (path[0] != 0 && !IsLeadByte(path[0]) && path[1] == ':') return path + 2;
    return path;
}

char* NamePartOf(char* path) {
    return const_cast<char*>(NamePartOf(static_cast<const char*>(path)));
}

const char16_t* NamePartOf(const char16_t* path) {
    const char16_t* afterSeparator = nullptr;
    for (const char16_t* p = path; *p; p++) {
        if (IsPathSeparator(*p)) afterSeparator = p + 1;
    }
    if (afterSeparator) return afterSeparator;
    if (path[0] != 0 && path[1] == u':') return path + 2;
    return path;
}

// Only the name part is searched, so the dot in "a.b\c" is not found and the result is null. The
// returned pointer is at the dot.
const char* ExtensionOf(const char* path) { return FindLastCharMb(NamePartOf(path), '.'); }

// The extension is compared without its dot and without regard to case, so "x.TXT" with "txt" is
// true.
bool ExtensionEquals(const char* path, const char* extension) {
    const char* dot = ExtensionOf(path);
    return dot != nullptr && CompareNoCase(dot + 1, extension) == 0;
}

// A non-empty wide name decides alone. Only '*' and '?' count as wildcards.
bool HasWildcards(const char* narrow, const char16_t* wide) {
    if (wide != nullptr && wide[0] != 0) {
        for (; *wide; wide++) {
            if (*wide == u'*' || *wide == u'?') return true;
        }
        return false;
    }
    if (narrow == nullptr) return false;
    return strpbrk(narrow, "*?") != nullptr;
}

// Everything up to and including the last separator is copied, so "C:\a\b" gives "C:\a\" and "b"
// gives "". memmove lets `out` be `path`.
void CopyDirPart(const char* path, char* out) {
    const size_t n = static_cast<size_t>(NamePartOf(path) - path);
    memmove(out, path, n);
    out[n] = 0;
}

// "a" becomes "", "\a" becomes "\", "C:\a" becomes "C:\" and "C:a" becomes "C:". A longer path
// loses its last separator too: "C:\a\b" becomes "C:\a".
void CutToParent(char* path) {
    char* q = NamePartOf(path);
    const ptrdiff_t at = q - path;
    if (at < 2) {
        *q = 0;
    } else if (path[1] == ':' && at < 4) {
        *q = 0;
    } else {
        q[-1] = 0;
    }
}

bool IsValidFileName(const char* name) {
    if (name[0] == 0) return false;
    const size_t length = strlen(name);
    // A ':' is allowed only in the first two bytes, where a drive stands. An empty name is
    // invalid.
    if (length >= 2 && strchr(name + 2, ':') != nullptr) return false;
    return strpbrk(name, "?*<>|\"") == nullptr;
}

// The name is changed in place and keeps its length. Control bytes, wildcards, reserved characters
// and any ':' past byte 1 become '_', so "C:\x:y" gives "C:\x_y".
void FixFileName(char* name) {
    for (char* p = name; *p; p = NextChar(p)) {
        const uint8_t c = static_cast<uint8_t>(*p);
        if ((c < 32) || strchr("?*<>|\"", c) != nullptr || (c == ':' && p - name >= 2)) *p = '_';
    }
}

// With a target, the source is copied there first, and a source too long for it leaves the target
// empty. Without one, the source is converted in place. Both buffers share offsets, so out[p -
// source] is the same character.
char* SlashesToBackslashes(char* source, char* target, size_t targetSize) {
    if (target != nullptr) {
        if (strlen(source) >= targetSize) {
            target[0] = 0;
            return target;
        }
        CopyString(target, source);
    }
    char* out = target ? target : source;
    for (char* p = source; *p; p = NextChar(p)) {
        if (*p == '/') out[p - source] = '\\';
    }
    return out;
}

bool IsDriveLetterPath(const char* path) {
    if (path[0] == 0) return false;
    const char up = OemUpperChar(path[0]);
    return up >= 'A' && up <= 'Z' && path[1] == ':';
}

// "c:\x" gives "c:\", with the letter kept as given. "\\srv\share\dir" gives "\\srv\share\",
// "\\srv\share" is copied whole, and "\\srv" or a relative path gives "".
void RootOfPath(const char* path, char* out) {
    out[0] = 0;
    if (IsDriveLetterPath(path)) {
        FormatText(out, "%c:\\", path[0]);
        return;
    }
    if (path[0] != '\\' || path[1] != '\\') return;
    const char* first = strchr(path + 2, '\\');
    if (first == nullptr) return;
    const char* second = strchr(first + 1, '\\');
    if (second == nullptr) {
        CopyBounded(out, path, kNameSize);
    } else {
        const size_t n = static_cast<size_t>(second - path + 1);
        memmove(out, path, n);
        out[n] = 0;
    }
}

// The number after the last ';' is read, so "a.txt;3" gives 3. The wide name is read only when the
// narrow one gave 0. `cut` removes the suffix from both names.
uint32_t TakeVersionSuffix(char* name, char16_t* wide, bool cut) {
    uint32_t n = 0;
    char* semicolon = const_cast<char*>(FindLastCharMb(name, ';'));
    if (semicolon) {
        n = ParseDecimal(semicolon + 1);
        if (cut) *semicolon = 0;
    }
    if (wide != nullptr) {
        char16_t* last = nullptr;
        for (char16_t* p = wide; *p; p++) {
            if (*p == u';') last = p;
        }
        if (last) {
            if (n == 0) n = ParseDecimal(last + 1);
            if (cut) *last = 0;
        }
    }
    return n;
}

namespace {

// The first loop moves the start past the last separator-dot-dot-separator, so "C:\..\..\x\y"
// keeps "x\y". The second loop removes drives, "\\server\share\" prefixes and leading runs of dots
// and separators that end in a separator, until a pass removes nothing. For example,
// "\\srv\share\.\a" gives "a", while "..a" stays as it is.
template <typename Char>
const Char* StripPrefix(const Char* name) {
    const Char* start = name;
    for (const Char* p = name; p[0] && p[1] && p[2] && p[3]; p++) {
        if (IsPathSeparator(p[0]) && p[1] == '.' && p[2] == '.' && IsPathSeparator(p[3])) {
            start = p + 4;
        }
    }
    while (*start) {
        const Char* before = start;
        // Any character followed by ':' counts as a drive here, not only letters.
        if (start[0] && start[1] == ':') start += 2;
        if (start[0] == '\\' && start[1] == '\\') {
            const Char* first = start + 2;
            while (*first && *first != '\\') first++;
            if (*first) {
                const Char* second = first + 1;
                while (*second && *second != '\\') second++;
                if (*second) start = second + 1;
            }
        }
        const Char* afterSeparator = nullptr;
        for (const Char* p = start; *p == '.' || IsPathSeparator(*p); p++) {
            if (IsPathSeparator(*p)) afterSeparator = p + 1;
        }
        if (afterSeparator) start = afterSeparator;
        if (start == before) break;
    }
    return start;
}

// True when the last element is exactly "." or "..". "a\.." is true, and "a\..b" and "" are false.
template <typename Char>
bool DotTail(const Char* name) {
    size_t n = 0;
    while (name[n]) n++;
    // The last element: after the last separator.
    size_t at = n;
    while (at > 0 && !IsPathSeparator(name[at - 1])) at--;
    const size_t length = n - at;
    if (length == 1 && name[at] == '.') return true;
    if (length == 2 && name[at] == '.' && name[at + 1] == '.') return true;
    return false;
}

}  // namespace

// The result points into `name`. Copying through `temp` lets `out` be `name` itself, and the copy
// is bounded to kNameSize.
const char* StripUnsafePrefix(const char* name, char* out) {
    const char* start = StripPrefix(name);
    if (out) {
        char temp[kNameSize];
        CopyBounded(temp, start, sizeof temp);
        CopyString(out, temp);
    }
    return start;
}

const char16_t* StripUnsafePrefix(const char16_t* name, char16_t* out) {
    const char16_t* start = StripPrefix(name);
    if (out) {
        char16_t temp[kNameSize];
        WideCopyBounded(temp, start, kNameSize);
        WideCopy(out, temp);
    }
    return start;
}

bool IsDotPathTail(const char* name) { return DotTail(name); }
bool IsDotPathTail(const char16_t* name) { return DotTail(name); }

// Letters match without regard to case, and '?' takes exactly one character. "*.*" matches any
// name, even "README". "*." matches names with no dot or ending in one. "*.txt" compares the last
// extension directly when the name has a single dot; otherwise, as with "a.b.txt", it tries ".txt"
// from the first dot on.
bool WildcardMatch(const char* mask, const char* name) {
    for (;;) {
        const char m = *mask++;
        const char ch = *name;
        if (m == 0) return ch == 0;
        if (m == '?') {
            if (ch == 0) return false;
            name++;
            continue;
        }
        if (m == '*') {
            const char* rest = mask;
            if (*rest == 0) return true;
            if (*rest == '.') {
                if (rest[1] == '*' && rest[2] == 0) return true;
                const char* d = strchr(name, '.');
                if (rest[1] == 0) return d == nullptr || d[1] == 0;
                if (d != nullptr) {
                    if (strpbrk(rest, "*?") == nullptr && strchr(d + 1, '.') == nullptr) {
                        return CompareNoCase(rest + 1, d + 1) == 0;
                    }
                    name = d;
                }
            }
            for (; *name; name++) {
                if (WildcardMatch(rest, name)) return true;
            }
            return false;
        }
        if (UpperChar(m) == UpperChar(ch)) {
            name++;
            continue;
        }
        // A mask dot at the end of the name is skipped, so "abc." and "a.*" match "abc" and "a".
        if (m == '.' && ch == 0) return WildcardMatch(mask, name);
        return false;
    }
}

// A mask matches the name itself or anything beneath it, and a mask equal to the name's folder
// part, as "docs\" for "docs\a", also matches. With wildcards in the folder part, the whole name
// is wildcard-matched.
bool MatchArchiveName(const char* mask, const char* name) {
    const size_t maskLength = strlen(mask);
    // "docs" matches "docs", "docs\x" and "docs/x", but not "docsx".
    if (CompareNoCaseN(name, mask, maskLength) == 0 && strlen(name) >= maskLength) {
        const char after = name[maskLength];
        if (after == 0 || after == '\\' || after == '/') return true;
    }
    char maskDir[kNameSize], nameDir[kNameSize];
    CopyDirPart(mask, maskDir);
    CopyDirPart(name, nameDir);
    if (CompareNoCase(mask, nameDir) == 0) return true;
    if (HasWildcards(maskDir, nullptr)) return WildcardMatch(mask, name);
    // A wildcard only in the name part lets the name lie in subfolders of the mask's folder:
    // "docs\*.txt" matches "docs\sub\a.txt". Without wildcards the folders must be equal.
    if (HasWildcards(mask, nullptr)) {
        if (maskDir[0] != 0 && CompareNoCaseN(nameDir, maskDir, strlen(maskDir)) != 0) {
            return false;
        }
    } else if (CompareNoCase(maskDir, nameDir) != 0) {
        return false;
    }
    const char* namePart = NamePartOf(name);
    // A name part that begins with this prefix is never matched by the wildcard step.
    if (CompareNoCaseN(namePart, "__kiv_", 6) == 0) return false;
    return WildcardMatch(NamePartOf(mask), namePart);
}
