// Writes Kiv archives (block layout 2.9): main header, comment subblock, one header per
// file and folder with its data, end of archive.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

struct PackEntry {
    std::string sourcePath;       // where the data come from (system name)
    std::string archivedName;     // relative name with backslashes, UTF-8
    bool isDirectory = false;
    bool readOnly = false;
    uint64_t size = 0;
    uint64_t modified = 0;        // system file time, UTC, 100 ns since 1601
};

struct PackOptions {
    int level = 0;                // 0 stored
    bool solid = false;
    std::vector<uint8_t> comment; // raw bytes of the install script
    bool hasComment = false;
};

// The header checksum: low 16 bits of the CRC-32 of the header from its type byte on.
uint16_t HeaderChecksum(const uint8_t* header, size_t size);
// The UTF-16 form of a name in the archive's compact encoding.
std::vector<uint8_t> EncodeWideName(const std::u16string& name);

class ArchiveWriter {
public:
    ArchiveWriter(FILE* file, const PackOptions& packOptions) : out(file), options(packOptions) {}

    bool writeStart();
    bool writeEntry(const PackEntry& entry);
    bool writeEnd();
    const char* error() const { return errorText.c_str(); }

private:
    bool put(const std::vector<uint8_t>& bytes);

    FILE* out;
    PackOptions options;
    bool firstFile = true;
    std::string errorText;
};
