// File operations with the run's error rules and the open-file table.
#include "archive/disk_file.h"

#include "base/charset.h"
#include "base/error_report.h"
#include "base/file_system.h"
#include "base/strings.h"

namespace {

// A file opened when all 256 slots are taken is not tracked, so closeAll does not reach it.
constexpr int kTableSize = 256;
DiskFile* gOpenFiles[kTableSize];
// Above 0 while closeAll runs; close then keeps a file whose close failed in the table.
int gCloseAllNesting = 0;

void track(DiskFile* file) {
    for (DiskFile*& slot : gOpenFiles) {
        if (slot == nullptr) {
            slot = file;
            return;
        }
    }
}

void untrack(DiskFile* file) {
    for (DiskFile*& slot : gOpenFiles) {
        if (slot == file) slot = nullptr;
    }
}

}  // namespace

// A file this object created and still holds open is removed on destruction, and any other open
// file is closed; either way its slot is cleared.
DiskFile::~DiskFile() {
    if (handle != os::kBadHandle) {
        if (newFile) {
            remove();
        } else {
            close();
        }
    }
    untrack(this);
}

bool DiskFile::open(const char* newName, const char16_t* wide, bool forUpdate, bool shareWrite) {
    // lastError becomes NotFound only when the platform says so; other failures leave None.
    lastError = LastError::None;
    newFile = false;
    bool notFound = false;
    const os::FileHandle h = os::OpenFile(newName, UseWide(wide), forUpdate, shareWrite, &notFound);
    if (h == os::kBadHandle) {
        if (notFound) lastError = LastError::NotFound;
        return false;
    }
    handle = h;
    if (wide != nullptr) {
        WideCopyBounded(wideName, wide, 1024);
    } else {
        wideName[0] = 0;
    }
    // The narrow name comes from `newName`, or is converted from `wide` when `newName` is null or
    // empty.
    if (newName != nullptr && newName[0] != 0) {
        CopyBounded(name, newName, sizeof name);
    } else if (wide != nullptr) {
        ToNarrow(wide, name, sizeof name);
    }
    track(this);
    return true;
}

bool DiskFile::openOrReport(const char* newName, const char16_t* wide) {
    if (open(newName, wide, false, false)) return true;
    reportOpenFailure(newName);
    return false;
}

bool DiskFile::create(const char* newName, const char16_t* wide) {
    return makeFile(newName, wide, false);
}

bool DiskFile::createNew(const char* newName, const char16_t* wide) {
    return makeFile(newName, wide, true);
}

bool DiskFile::makeFile(const char* newName, const char16_t* wide, bool onlyNew) {
    CopyBounded(name, newName ? newName : "", sizeof name);
    if (wide != nullptr) {
        WideCopyBounded(wideName, wide, 1024);
    } else {
        wideName[0] = 0;
    }
    // Set before the attempt, so even a failed create marks the object as this run's file.
    newFile = true;
    const os::FileHandle h = onlyNew ? os::CreateNewFile(name, UseWide(wideName))
                                     : os::CreateFile(name, UseWide(wideName));
    if (h == os::kBadHandle) return false;
    handle = h;
    track(this);
    return true;
}

bool DiskFile::close() {
    bool ok = true;
    if (handle != os::kBadHandle) {
        ok = os::CloseFile(handle);
        // Outside closeAll the slot is freed even on failure; inside it, a failed close stays in
        // the table and closeAll reports false.
        if (ok || gCloseAllNesting == 0) untrack(this);
        handle = os::kBadHandle;
        if (!ok && reportErrors) fatalCloseError(name);
    }
    // Counted even when nothing was open, so any close call stops a FilePositionGuard from seeking
    // back.
    closeCount++;
    return ok;
}

bool DiskFile::remove() {
    // With allowDelete off, nothing is closed or deleted.
    if (!allowDelete) return false;
    if (handle != os::kBadHandle) close();
    return DeleteOneFile(name, wideName);
}

int32_t DiskFile::read(void* buffer, uint32_t count) {
    int32_t n = os::ReadFile(handle, buffer, count);
    // A large read that fails on a device is tried again with 20000 bytes, so fewer bytes than
    // asked for can come back.
    if (n < 0 && count > 20000 && isDevice()) n = os::ReadFile(handle, buffer, 20000);
    if (n < 0) {
        lastError = LastError::ReadFailed;
        if (reportErrors) fatalReadError(name);
        return -1;
    }
    return n;
}

void DiskFile::write(const void* buffer, uint32_t count) {
    if (count == 0) return;
    // Retries until the write succeeds; without error reports it gives up silently, otherwise a
    // false answer from askRetryWrite leads to fatalWriteError.
    while (!os::WriteFile(handle, buffer, count)) {
        if (!reportErrors) return;
        if (!askRetryWrite(name)) fatalWriteError(name);
    }
}

bool DiskFile::seek(int64_t position, os::SeekOrigin origin) {
    // Seeking a closed file does nothing and succeeds.
    if (handle == os::kBadHandle) return true;
    // Negative offsets from the current position or the end are made absolute: with length 100,
    // seek(-7, End) goes to 93.
    if (position < 0 && origin != os::SeekOrigin::Begin) {
        const int64_t base = origin == os::SeekOrigin::Current ? tell() : length();
        position += base;
        origin = os::SeekOrigin::Begin;
    }
    if (!os::Seek(handle, position, origin, nullptr)) {
        if (reportErrors) fatalSeekError(name);
        return false;
    }
    return true;
}

int64_t DiskFile::tell() {
    int64_t position;
    if (!os::Seek(handle, 0, os::SeekOrigin::Current, &position)) {
        if (reportErrors) fatalSeekError(name);
        return -1;
    }
    return position;
}

int64_t DiskFile::length() {
    // The guard puts the position back after the seek to the end.
    FilePositionGuard guard(*this);
    seek(0, os::SeekOrigin::End);
    return tell();
}

void DiskFile::setLength(int64_t size) {
    // The position ends at the start whether or not the size was set.
    if (os::Seek(handle, size, os::SeekOrigin::Begin, nullptr)) os::SetEndOfFile(handle);
    seek(0, os::SeekOrigin::Begin);
}

void DiskFile::setTimes(const TimeRecord* modified, const TimeRecord* created,
                        const TimeRecord* accessed) {
    uint64_t m, c, a;
    const bool useM = modified && modified->isSet() && modified->toSystemTime(&m);
    const bool useC = created && created->isSet() && created->toSystemTime(&c);
    const bool useA = accessed && accessed->isSet() && accessed->toSystemTime(&a);
    // Only times that are set and convert are passed; with none, the call is skipped.
    if (!useM && !useC && !useA) return;
    os::SetFileTimes(handle, useM ? &m : nullptr, useC ? &c : nullptr, useA ? &a : nullptr);
}

void DiskFile::setAttributes(uint32_t attributes) { SetAttributes(name, wideName, attributes); }

bool DiskFile::hasAttributes(uint32_t attributes) const {
    return handle != os::kBadHandle && os::HasAttributes(handle, attributes);
}

bool DiskFile::isDevice() const { return handle != os::kBadHandle && os::IsDevice(handle); }

bool DiskFile::closeAll() {
    gCloseAllNesting++;
    bool all = true;
    for (DiskFile*& slot : gOpenFiles) {
        DiskFile* file = slot;
        if (file == nullptr) continue;
        // With reports off, no failure here calls the fatal error handlers.
        file->reportErrors = false;
        // Files this run created are deleted and others closed; a slot is freed only on success.
        const bool ok = file->newFile ? file->remove() : file->close();
        if (ok) {
            slot = nullptr;
        } else {
            all = false;
        }
    }
    gCloseAllNesting--;
    return all;
}
