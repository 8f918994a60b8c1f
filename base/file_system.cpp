// File-system operations on top of the platform seam.
#include "base/file_system.h"

#include "base/charset.h"
#include "base/paths.h"
#include "base/strings.h"

// Returns null when NtVersion is zero or the wide name is missing or empty (u"" gives null).
// Callers then pass the narrow name alone.
const char16_t* UseWide(const char16_t* wide) {
    return (os::NtVersion() != 0 && wide != nullptr && wide[0] != 0) ? wide : nullptr;
}

namespace {

// The found name replaces the name part of the pattern; the other form follows from it.
void FillFound(const char* narrowPattern, const char16_t* widePattern, bool wideCalls,
               const os::FindData& data, FoundFile* found) {
    // The pattern is rebuilt in the form the find call used, and the other form is converted from
    // it, so both names of found describe the same entry.
    if (wideCalls) {
        char16_t pattern[1024];
        if (widePattern && widePattern[0]) {
            WideCopyBounded(pattern, widePattern, 1024);
        } else {
            ToWide(narrowPattern, pattern, 1024);
        }
        // NamePartOf points into the local copy, so the const_cast only strips the name part. For
        // example, pattern dir\*.txt with found name a.txt gives dir\a.txt.
        char16_t* namePart = const_cast<char16_t*>(NamePartOf(pattern));
        *namePart = 0;
        WideAppendBounded(pattern, data.wideName, 1024);
        WideCopy(found->wideName, pattern);
        ToNarrow(found->wideName, found->name, 1024);
    } else {
        char pattern[1024];
        if (narrowPattern && narrowPattern[0]) {
            CopyBounded(pattern, narrowPattern, sizeof pattern);
        } else {
            ToNarrow(widePattern, pattern, 1024);
        }
        *NamePartOf(pattern) = 0;
        AppendBounded(pattern, data.name, sizeof pattern);
        CopyString(found->name, pattern);
        ToWide(found->name, found->wideName, 1024);
    }
    found->size = data.size;
    found->attributes = data.attributes;
    found->isDirectory = (data.attributes & os::kAttrDirectory) != 0;
    found->modified.setFromSystemTime(data.modified);
    found->created.setFromSystemTime(data.created);
    found->accessed.setFromSystemTime(data.accessed);
    // A plain-ASCII name clears the wide form, because the narrow form then holds it fully.
    const bool plain = wideCalls ? IsPlainAscii(data.wideName) : IsPlainAscii(data.name);
    if (plain) found->wideName[0] = 0;
}

}  // namespace

// Closes the search that the last Next left open.
DirScanner::~DirScanner() { os::FindClose(handle); }

void DirScanner::SetMask(const char* newMask) {
    CopyBounded(mask, newMask, sizeof mask);
    if (wideMask[0] == 0) ToWide(mask, wideMask, 1024);
    // Makes the next Next close any open search and start a new one with this mask.
    first = true;
}

// Returns entries one at a time and skips . and .. by looping on. It returns false when nothing
// matches or the search is exhausted. An empty mask, which is the state before SetMask, ends it at
// once.
bool DirScanner::Next(FoundFile* found) {
    if (mask[0] == 0) return false;
    const char16_t* wide = UseWide(wideMask);
    for (;;) {
        os::FindData data;
        if (first) {
            // The previous search is closed before a new one starts, so a rescan does not leak its
            // handle.
            os::FindClose(handle);
            handle = os::FindFirst(mask, wide, &data);
            if (handle == os::kBadFind) return false;
        } else if (!os::FindNext(handle, wide != nullptr, &data)) {
            return false;
        }
        // FillFound reads the wide mask only when wide calls are on, and the narrow mask
        // otherwise.
        FillFound(mask, wideMask, wide != nullptr, data, found);
        first = false;
        const char* namePart = NamePartOf(found->name);
        if (CompareExact(namePart, ".") != 0 && CompareExact(namePart, "..") != 0) return true;
    }
}

bool FindOne(const char* name, const char16_t* wide, FoundFile* found) {
    // Names with wildcards are refused, so the find can only match the one named entry. The search
    // is closed before found is filled.
    if (HasWildcards(name, wide)) return false;
    const char16_t* useWide = UseWide(wide);
    os::FindData data;
    const os::FindHandle h = os::FindFirst(name, useWide, &data);
    if (h == os::kBadFind) return false;
    os::FindClose(h);
    FillFound(name, wide, useWide != nullptr, data, found);
    return true;
}

int MakeDir(const char* name, const char16_t* wide, uint32_t attributes) {
    const int result = os::CreateDirectory(name, UseWide(wide));
    // Attributes are set only after a successful creation. A failure to set them does not change
    // the result.
    if (result == 0) SetAttributes(name, wide, attributes);
    return result;
}

// Creates each parent from the left by cutting the path at every separator past the first
// character, ignoring each result, and then creates the full path unless skipLast is set. For
// example, a\b\c makes a and a\b, then a\b\c.
int MakePath(const char* path, const char16_t* wide, bool skipLast) {
    char narrow[1024];
    char16_t widePrefix[1024];
    const bool useWide = UseWide(wide) != nullptr;
    if (useWide) {
        const size_t length = WideLength(wide);
        const size_t narrowLength = path ? StringLength(path) : 0;
        for (size_t i = 0; i < length && i < 1024; i++) {
            // Index 0 is skipped, so a leading backslash does not produce an empty folder name.
            if (wide[i] != u'\\' || i == 0) continue;
            WideCopyN(widePrefix, wide, i);
            widePrefix[i] = 0;
            // The narrow prefix is cut at the same index while the narrow path is that long;
            // otherwise it is converted from the wide prefix.
            if (i <= narrowLength && path) {
                CopyStringN(narrow, path, i);
                narrow[i] = 0;
            } else {
                ToNarrow(widePrefix, narrow, 1024);
            }
            MakeDir(narrow, widePrefix, 0);
        }
    } else if (path) {
        // The scan stops after 1024 bytes, the size of the narrow buffer. Separators beyond that
        // make no parents.
        for (const char* p = path; *p && p - path < 1024; p = NextChar(p)) {
            if (!IsPathSeparator(*p) || p == path) continue;
            const size_t n = static_cast<size_t>(p - path);
            CopyStringN(narrow, path, n);
            narrow[n] = 0;
            MakeDir(narrow, nullptr, 0);
        }
    }
    // skipLast leaves the last part uncreated and returns 0.
    if (skipLast) return 0;
    // Only the full path's result is returned; here a parent that is still missing shows as 2.
    return MakeDir(path, wide, 0);
}

bool FileExists(const char* name, const char16_t* wide) {
    return os::GetAttributes(name, UseWide(wide)) != os::kInvalidAttributes;
}

uint32_t GetAttributes(const char* name, const char16_t* wide) {
    return os::GetAttributes(name, UseWide(wide));
}

bool SetAttributes(const char* name, const char16_t* wide, uint32_t attributes) {
    return os::SetAttributes(name, UseWide(wide), attributes);
}

bool ClearAttributes(const char* name, const char16_t* wide) {
    // Passing 0 clears read-only; on POSIX this adds the owner's write bit.
    return SetAttributes(name, wide, 0);
}

bool DeleteOneFile(const char* name, const char16_t* wide) {
    return os::DeleteFile(name, UseWide(wide));
}

void FullPathOf(const char* name, char* out) {
    char full[1024];
    // When no full path can be made, the name is copied unchanged. When out is name itself, it is
    // left as it is.
    if (os::FullPath(name, full, sizeof full)) {
        CopyString(out, full);
    } else if (out != name) {
        CopyString(out, name);
    }
}

void SetDirTimes(const char* path, const char16_t* wide, const TimeRecord* modified,
                 const TimeRecord* created, const TimeRecord* accessed) {
    // Nothing happens when NtVersion is zero, or when none of the three times is set and converts.
    if (os::NtVersion() == 0) return;
    uint64_t m, c, a;
    const bool useM = modified && modified->isSet() && modified->toSystemTime(&m);
    const bool useC = created && created->isSet() && created->toSystemTime(&c);
    const bool useA = accessed && accessed->isSet() && accessed->toSystemTime(&a);
    if (!useM && !useC && !useA) return;
    // Uses the wide name as given, not through UseWide.
    const uint32_t attributes = os::GetAttributes(path, wide);
    const bool readOnly =
        attributes != os::kInvalidAttributes && (attributes & os::kAttrReadOnly) != 0;
    // A read-only folder has its attributes cleared for the change. Its original attributes are
    // then set back, even when the times could not be set.
    if (readOnly) os::SetAttributes(path, wide, 0);
    os::SetDirectoryTimes(path, wide, useM ? &m : nullptr, useC ? &c : nullptr,
                          useA ? &a : nullptr);
    if (readOnly) os::SetAttributes(path, wide, attributes);
}
