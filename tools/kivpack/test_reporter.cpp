// The lines and counts of `kivpack test`.
#include "tools/kivpack/test_reporter.h"

#include <stdio.h>

#include "archive/archive_reader.h"
#include "base/os.h"
#include "extract/extractor.h"
#include "tools/kivpack/archive_listing.h"
#include "tools/kivpack/error_printer.h"
#include "tools/kivpack/progress_display.h"

bool TestReporter::announceFile(const char* name, bool skipping) {
    if (skipping) return true;  // not tested, only decoded for the solid stream
    const ArchiveReader* archive = extractor != nullptr ? extractor->walking : nullptr;
    // The listing is keyed by the block position of the entry being read, giving its UTF-8 name,
    // folder flag and size. Without a match, the name is converted from the ANSI code page and
    // counted as a file of no bytes.
    const ListedEntry* entry =
        archive != nullptr ? listing.find(archive->currentBlockPos) : nullptr;
    const std::string shown =
        entry != nullptr ? entry->name : ReportLine(name, "", "", os::AnsiCodePage());
    printer.setCurrentName(name, shown);
    if (entry != nullptr && entry->directory) {
        folders++;
    } else {
        files++;
        if (entry != nullptr) bytes += entry->size;
    }
    // Verbose lines go to stdout, so the progress line on stderr is cleared first to keep the two
    // apart on a terminal.
    if (verbose) {
        progress.clear();
        printf("Testing %s\n", shown.c_str());
    }
    return true;
}

void TestReporter::reportProgress(uint64_t total, uint64_t done) {
    progress.setTotal(total);
    progress.update(done);
}

std::string TestReporter::summary() const {
    const auto count = [](uint64_t n, const char* one, const char* many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    // Example: 2 files of 1 byte in all and 1 folder with no errors give "3 entries tested (2
    // files, 1 folder), 1 byte, 0 errors".
    return count(files + folders, "entry", "entries") + " tested (" +
           count(files, "file", "files") + ", " + count(folders, "folder", "folders") + "), " +
           count(bytes, "byte", "bytes") + ", " +
           count(static_cast<uint64_t>(printer.errors), "error", "errors");
}
