// What a path to pack is, as the file system says: its kind, size, time and identity.
// Links are followed. One implementation per platform (source_status_posix.cpp,
// source_status_win32.cpp).
#pragma once

#include <stdint.h>

#include <string>

struct SourceStatus {
    enum class Kind { File, Folder, DanglingLink, LinkLoop, Fifo, Socket, Device, Failed };
    Kind kind = Kind::Failed;
    int error = 0;  // errno when Failed
    uint64_t size = 0;
    uint64_t modified = 0;  // system file time, UTC, 100 ns since 1601
    bool readOnly = false;
    // Two paths with the same identity are one file: device and inode (volume serial and
    // file index on Windows); both 0 when unknown.
    uint64_t device = 0;
    uint64_t inode = 0;

    bool sameFile(const SourceStatus& other) const {
        return (device != 0 || inode != 0) && device == other.device && inode == other.inode;
    }
};

// The status of `path` (links followed); Kind::Failed with errno in `error` when it cannot
// be read.
SourceStatus readSourceStatus(const std::string& path);
