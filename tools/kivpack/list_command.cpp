// The listing: every block header the extraction meets, walked the way it walks them.
#include "tools/kivpack/list_command.h"

#include <stdio.h>

#include "archive/archive_reader.h"
#include "base/charset.h"
#include "base/exit_code.h"

namespace {

// Prints the archive line, then walks the blocks until the end header or a failed header read. A
// sub-block prints its name and unpacked size, a file header prints one line, and other blocks are
// passed over. The exit code is the one gathered in gErrors.
int List(const char* archiveName) {
    ArchiveReader archive;
    if (!archive.openOrReport(archiveName, nullptr)) return static_cast<int>(ExitCode::OpenError);
    // A file that opens but is not an archive gives a warning exit, not an open error.
    if (!archive.isArchive(true)) {
        fprintf(stderr, "kivpack: %s is not an archive\n", archiveName);
        return static_cast<int>(ExitCode::Warning);
    }
    printf("%s archive at offset %u%s\n", archiveName, archive.sfxOffset,
           archive.solid ? ", solid" : "");
    // The blocks the extraction meets, walked the way it walks them.
    while (archive.readNextHeader() != 0) {
        if (archive.currentHeaderType == kEndHeader) break;
        if (archive.currentHeaderType == kSubBlockHeader) {
            printf("  [%s] %llu bytes\n", archive.subHeader.name,
                   static_cast<unsigned long long>(archive.subHeader.unpSize));
        } else if (archive.currentHeaderType == kFileHeader) {
            const FileHeader& h = archive.fileHeader;
            char name[1024];
            // The converted OEM name is overwritten by the wide name when one is stored.
            OemToAnsi(h.name, name);
            if (h.wideName[0] != 0) ToNarrow(h.wideName, name, sizeof name);
            // Columns: d for a directory, unpacked and packed sizes, modification time, CRC in
            // hex, and the method printed as its offset from the character '0'.
            printf("%s %12llu %12llu %04d-%02d-%02d %02d:%02d:%02d %08x m%d %s\n",
                   archive.isDirectory() ? "d" : "-", static_cast<unsigned long long>(h.unpSize),
                   static_cast<unsigned long long>(h.packSize), h.modified.year, h.modified.month,
                   h.modified.day, h.modified.hour, h.modified.minute, h.modified.second, h.fileCrc,
                   h.method - 0x30, name);
        }
    }
    return static_cast<int>(gErrors.exitCode);
}

}  // namespace

// argv holds only the words after the command, so exactly one archive is required; any other count
// gives exit code 2.
int ListCommand(int argc, char** argv) {
    if (argc != 1) {
        fputs("kivpack: list needs one ARCHIVE\n", stderr);
        return 2;
    }
    return List(argv[0]);
}
