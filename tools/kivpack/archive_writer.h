// Writes Kiv archives (block layout 2.9): main header, comment subblock, one header per
// file and folder with its data, end of archive.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <memory>
#include <string>
#include <vector>

class LzEncoder;
class PpmEncoder;

struct PackEntry {
    std::string sourcePath;       // where the data come from (system name)
    std::string archivedName;     // relative name with backslashes, UTF-8
    bool isDirectory = false;
    bool readOnly = false;
    uint64_t size = 0;
    uint64_t modified = 0;        // system file time, UTC, 100 ns since 1601
};

struct PackOptions {
    int level = 0;                // 0 stored, 1 fastest .. 5 best
    bool solid = false;
    std::vector<uint8_t> comment; // raw bytes of the install script
    bool hasComment = false;
    // The text model: forced for every file (ppmForced), or tried for text files at
    // levels 3 and above and kept where it is smaller.
    bool ppmForced = false;
    int ppmOrder = 6;
    int ppmMegabytes = 16;
};

// Orders the text model's block header can carry.
bool IsValidPpmOrder(int order);
// Whether data look like text, where the text model pays.
bool LooksLikeText(const uint8_t* data, size_t size);

// The header checksum: low 16 bits of the CRC-32 of the header from its type byte on.
uint16_t HeaderChecksum(const uint8_t* header, size_t size);
// The UTF-16 form of a name in the archive's compact encoding.
std::vector<uint8_t> EncodeWideName(const std::u16string& name);

class ArchiveWriter {
public:
    ArchiveWriter(FILE* file, const PackOptions& packOptions);
    ~ArchiveWriter();

    bool writeStart();
    bool writeEntry(const PackEntry& entry);
    bool writeEnd();
    const char* error() const { return errorText.c_str(); }

private:
    bool put(const std::vector<uint8_t>& bytes);
    // The packed form of one file's data and its method byte; false: no packed form
    // (the data are stored).
    bool pack(const std::vector<uint8_t>& data, std::vector<uint8_t>& packed, bool* solidContinued);
    std::vector<uint8_t> packPpm(const std::vector<uint8_t>& data, bool solidGroup);

    FILE* out;
    PackOptions options;
    std::unique_ptr<LzEncoder> lz;
    // A solid group carries the text model from file to file.
    std::vector<uint8_t> ppmOutput;
    std::unique_ptr<PpmEncoder> solidPpm;
    std::string errorText;
};
