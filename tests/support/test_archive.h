// Test helper: walks the block headers of an archive file just far enough to hand each
// file's packed bytes to a decoder.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

struct TestArchiveEntry {
    std::string name;
    uint16_t flags = 0;
    uint64_t packSize = 0;
    uint64_t unpSize = 0;
    uint32_t crc = 0;
    uint8_t unpVer = 0;
    uint8_t method = 0;
    std::vector<uint8_t> packed;

    bool solid() const { return (flags & 0x0010) != 0; }
    bool directory() const { return (flags & 0x00E0) == 0x00E0; }
    bool encrypted() const { return (flags & 0x0004) != 0; }
};

struct TestArchive {
    bool ok = false;
    uint16_t mainFlags = 0;
    std::vector<TestArchiveEntry> entries;
};

TestArchive readTestArchive(const std::string& path);
