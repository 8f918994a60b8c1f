// The entries of an archive as `list` and `test` show them: names in UTF-8, from their
// UTF-16 form where one is stored, else from the code page of the systems the archive is
// for; the comment in UTF-8 likewise.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "archive/file_header.h"
#include "base/time_record.h"

struct ListedEntry {
    std::string name;  // UTF-8, with the stored backslashes
    uint64_t size = 0;
    uint64_t packed = 0;
    TimeRecord modified;  // as stored: local time of the packing system
    uint32_t attributes = 0;
    int method = 0;  // 0 stored, 1 to 5 the packing levels; -1 unknown
    uint32_t crc = 0;
    bool directory = false;
};

struct ListTotals {
    uint64_t files = 0;
    uint64_t folders = 0;
    uint64_t size = 0;
    uint64_t packed = 0;
};

class ArchiveListing {
public:
    enum class Outcome { Listed, CannotOpen, NotAnArchive };

    // `ansiCodePage`: that of the systems the archive is for; the comment is read in it,
    // names without UTF-16 in its OEM code page, as those systems read them.
    explicit ArchiveListing(uint32_t ansiCodePage) : codePage(ansiCodePage) {}

    // Walks the block chain the way the extraction does; errors on the way are reported
    // (base/error_report.h) and raise the exit code, and the entries before them stay.
    Outcome read(const char* archiveName);
    ListTotals totals() const;

    std::vector<ListedEntry> entries;
    uint32_t sfxOffset = 0;
    bool solid = false;
    bool hasComment = false;
    std::string comment;  // UTF-8

private:
    uint32_t codePage;
};

// The name of a file header in UTF-8: its UTF-16 form, else the single-byte one read in
// `oemCodePage`.
std::string displayName(const FileHeader& header, uint32_t oemCodePage);
