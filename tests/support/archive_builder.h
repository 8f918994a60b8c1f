// Builds archives byte by byte for tests, including damaged and hostile ones.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

struct FileSpec {
    std::string name;  // stored single-byte name, as is
    std::string data;
    std::u16string wideName;  // stored as the UTF-16 form when not empty
    uint16_t extraFlags = 0;
    uint32_t attributes = 0x20;
    uint8_t method = 0x30;
    uint8_t unpVer = 29;
    uint8_t hostOs = 2;
    uint32_t dosTime = 0x5A8F6000;  // 2025-04-15 12:00:00
    bool directory = false;
    bool badChecksum = false;
    bool badCrc = false;
    int64_t unpSizeOverride = -1;
    int64_t packSizeOverride = -1;
    std::vector<uint8_t> extTime;         // bytes after the name with flag 0x1000
    std::vector<uint8_t> rawEncodedName;  // stored as the encoded UTF-16 form as is
};

class ArchiveBuilder {
public:
    ArchiveBuilder& prefix(const std::string& bytes);  // e.g. a stub in front
    ArchiveBuilder& marker();
    ArchiveBuilder& mainHeader(uint16_t flags = 0, bool badChecksum = false);
    ArchiveBuilder& file(const FileSpec& s);
    ArchiveBuilder& file(const std::string& name, const std::string& data);
    ArchiveBuilder& directory(const std::string& name);
    ArchiveBuilder& subBlock(const std::string& name, const std::string& data,
                             uint32_t attributes = 0, bool badCrc = false,
                             bool badChecksum = false);
    ArchiveBuilder& end(uint16_t flags = 0x4000);
    ArchiveBuilder& raw(const std::vector<uint8_t>& bytes);

    const std::string& bytes() const { return out; }
    bool writeTo(const std::string& path) const;

private:
    std::string out;
};

// Encodes a UTF-16 name the way the archive stores it (compact form).
std::vector<uint8_t> encodeNameForTest(const std::u16string& name);
// A header with HEAD_SIZE and HEAD_CRC filled in, from the type byte on.
std::vector<uint8_t> makeHeader(uint8_t type, uint16_t flags, const std::vector<uint8_t>& body,
                                bool badChecksum = false);
