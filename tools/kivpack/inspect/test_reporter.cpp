// The lines and counts of `kivpack test`.
#include "tools/kivpack/inspect/test_reporter.h"

#include <stdio.h>

#include "app/run_state.h"
#include "archive/archive_reader.h"
#include "base/os.h"
#include "extract/extractor.h"
#include "tools/kivpack/inspect/archive_listing.h"
#include "tools/kivpack/support/code_page_text.h"
#include "tools/kivpack/support/error_printer.h"
#include "tools/kivpack/support/progress_display.h"

// The extraction calls this before each entry, and returning false ends the walk. That happens
// only while a run is watched and its session has left Running. Skipped entries are neither
// counted nor shown.
bool TestReporter::announceFile(const char* name, bool skipping) {
    if (run != nullptr && run->sessionState != SessionState::Running) return false;  // interrupted
    if (skipping) return true;  // not tested, only decoded for the solid stream
    // Without a watched extraction, the name passed in is shown through the ANSI code page, and
    // the entry counts as a file that adds no bytes.
    const ArchiveReader* walking = extractor != nullptr ? extractor->walking : nullptr;
    const std::string shown =
        walking != nullptr ? nameOf(*walking) : reportLine(name, "", "", os::AnsiCodePage());
    printer.setCurrentName(name, shown);
    if (walking != nullptr && walking->isDirectory()) {
        folders++;
    } else {
        files++;
        if (walking != nullptr) bytes += walking->fileHeader.unpSize;
    }
    if (verbose) {
        progress.clear();
        printf("%s %s\n", lineVerb, shown.c_str());
    }
    return true;
}

// Returns the wide name when there is one. A stored single-byte name made only of ASCII characters
// other than '?' is returned as it is. Any other name is read again from the entry's header at its
// block position, using a second reader that is opened the first time it is needed.
std::string TestReporter::nameOf(const ArchiveReader& walking) {
    const FileHeader& header = walking.fileHeader;
    if (header.wideName[0] != 0) return displayName(header, 0);
    // The extraction has turned the single-byte name into the system's ANSI code page,
    // where a letter it lacks became '?': such a name is read again as stored.
    const char* p = header.name;
    while (*p != 0 && *p != '?' && static_cast<uint8_t>(*p) < 0x80) p++;
    if (*p == 0) return header.name;
    // Muting covers the open, seek and read below, and it is lifted whatever their result.
    printer.muted = true;  // the extraction has read this header already
    if (!rereader.isOpen()) rereader.openOrReport(archiveName, nullptr);
    rereader.seek(static_cast<int64_t>(walking.currentBlockPos), os::SeekOrigin::Begin);
    // If the reader is not open, or the block at that position is not a file header, the ANSI form
    // of the stored name is shown instead.
    const bool read = rereader.isOpen() && rereader.readHeader() != 0 &&
                      rereader.currentHeaderType == kFileHeader;
    printer.muted = false;
    return read ? displayName(rereader.fileHeader, oemCodePageFor(codePage))
                : reportLine(header.name, "", "", os::AnsiCodePage());
}

void TestReporter::reportProgress(uint64_t total, uint64_t done) {
    progress.setTotal(total);
    progress.update(done);
}

std::string TestReporter::summary() const {
    // Only a count of exactly 1 takes the singular word, so 0 reads as "0 errors".
    const auto count = [](uint64_t n, const char* one, const char* many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    return count(files + folders, "entry", "entries") + " " + summaryVerb + " (" +
           count(files, "file", "files") + ", " + count(folders, "folder", "folders") + "), " +
           count(bytes, "byte", "bytes") + ", " +
           count(static_cast<uint64_t>(printer.errors), "error", "errors");
}
