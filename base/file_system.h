// Folders, attributes, deletion and lookups by name, in the narrow and the wide form.
#pragma once

#include <stdint.h>

#include "base/os.h"
#include "base/time_record.h"

// The wide name is used when the system has wide calls and the name is given.
const char16_t* UseWide(const char16_t* wide);

struct FoundFile {
    char name[1024];
    char16_t wideName[1024];  // empty when the name is plain ASCII
    uint64_t size;
    uint32_t attributes;
    bool isDirectory;
    TimeRecord modified, created, accessed;
};

class DirScanner {
public:
    DirScanner() = default;
    ~DirScanner();
    DirScanner(const DirScanner&) = delete;
    DirScanner& operator=(const DirScanner&) = delete;

    void SetMask(const char* mask);
    bool Next(FoundFile* found);

private:
    char mask[1024] = {};
    char16_t wideMask[1024] = {};
    bool first = true;
    os::FindHandle handle = os::kBadFind;
};

bool FindOne(const char* name, const char16_t* wide, FoundFile* found);
// 0 created, 2 a parent folder is missing, 1 other failure.
int MakeDir(const char* name, const char16_t* wide, uint32_t attributes);
int MakePath(const char* path, const char16_t* wide, bool skipLast);
bool FileExists(const char* name, const char16_t* wide);
uint32_t GetAttributes(const char* name, const char16_t* wide);
bool SetAttributes(const char* name, const char16_t* wide, uint32_t attributes);
bool ClearAttributes(const char* name, const char16_t* wide);
inline bool IsDirectoryAttr(uint32_t a) {
    return a != os::kInvalidAttributes && (a & os::kAttrDirectory) != 0;
}
bool DeleteOneFile(const char* name, const char16_t* wide);
void FullPathOf(const char* name, char* out);
void SetDirTimes(const char* path, const char16_t* wide, const TimeRecord* modified,
                 const TimeRecord* created, const TimeRecord* accessed);
