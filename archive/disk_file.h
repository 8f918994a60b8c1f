// The one wrapper around an open file: the archive is read through it and every
// extracted file is written through it. Failures become the run's error reports;
// a global table of open files lets a fatal exit close them and delete half-written
// output.
#pragma once

#include <stdint.h>

#include "base/os.h"
#include "base/time_record.h"

class DiskFile {
public:
    enum class LastError { None, NotFound, ReadFailed };

    DiskFile() = default;
    virtual ~DiskFile();
    DiskFile(const DiskFile&) = delete;
    DiskFile& operator=(const DiskFile&) = delete;

    bool open(const char* name, const char16_t* wide, bool forUpdate = false,
              bool shareWrite = false);
    bool openOrReport(const char* name, const char16_t* wide);
    bool create(const char* name, const char16_t* wide);
    // As create, but fails when anything exists under the name.
    bool createNew(const char* name, const char16_t* wide);
    bool close();
    bool remove();
    int32_t read(void* buffer, uint32_t count);  // bytes; 0 at the end; -1 failed
    void write(const void* buffer, uint32_t count);
    bool seek(int64_t position, os::SeekOrigin origin);
    int64_t tell();
    int64_t length();
    void setLength(int64_t size);
    void setTimes(const TimeRecord* modified, const TimeRecord* created,
                  const TimeRecord* accessed);
    void setAttributes(uint32_t attributes);
    // The open file's attributes are such that setAttributes would change nothing.
    bool hasAttributes(uint32_t attributes) const;
    bool isDevice() const;
    bool isOpen() const { return handle != os::kBadHandle; }

    // Closes every open file, deleting those this run created. No error is reported.
    static bool closeAll();

    os::FileHandle handle = os::kBadHandle;
    bool newFile = false;
    bool allowDelete = true;
    bool reportErrors = true;
    char name[1024] = {};
    char16_t wideName[1024] = {};
    LastError lastError = LastError::None;
    uint32_t closeCount = 0;

private:
    bool makeFile(const char* name, const char16_t* wide, bool onlyNew);
};

// Seeks the file back to where it was when the guard was made, unless it was closed
// in between.
class FilePositionGuard {
public:
    explicit FilePositionGuard(DiskFile& f)
        : file(f), position(f.tell()), closeCount(f.closeCount) {}
    ~FilePositionGuard() {
        if (file.closeCount == closeCount) file.seek(position, os::SeekOrigin::Begin);
    }
    FilePositionGuard(const FilePositionGuard&) = delete;
    FilePositionGuard& operator=(const FilePositionGuard&) = delete;

private:
    DiskFile& file;
    int64_t position;
    uint32_t closeCount;
};
