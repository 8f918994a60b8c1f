// What `kivpack test` shows while the installer's extraction tests an archive: a line for
// each entry with -v, the progress line, and the counts for the summary.
#pragma once

#include <stdint.h>

#include <string>

#include "archive/archive_reader.h"
#include "extract/extract_callbacks.h"

class ErrorPrinter;
class Extractor;
class ProgressDisplay;
struct RunState;

class TestReporter : public ExtractCallbacks {
public:
    // `ansiCodePage`: that of the systems the archive is for (archive_listing.h).
    TestReporter(const char* archive, uint32_t ansiCodePage, ErrorPrinter& errorPrinter,
                 ProgressDisplay& progressLine, bool verboseLines)
        : archiveName(archive),
          codePage(ansiCodePage),
          printer(errorPrinter),
          progress(progressLine),
          verbose(verboseLines) {}

    // The extraction whose current entry is announced.
    void watch(const Extractor* running) { extractor = running; }
    // The run whose stop request ends the walk before the next entry.
    void watchRun(const RunState* stopping) { run = stopping; }

    bool announceFile(const char* name, bool skipping) override;
    void reportProgress(uint64_t total, uint64_t done) override;
    // A test writes nothing: nothing is in the way, and nothing is decrypted.
    ReplaceAnswer askReplace(const char*, uint64_t, uint32_t) override { return ReplaceAnswer::No; }
    bool askNewName(char*) override { return false; }
    bool askPassword(char*, const char*) override { return false; }

    // "5 entries tested (3 files, 2 folders), 1234 bytes, 0 errors"
    std::string summary() const;

    uint64_t files = 0;
    uint64_t folders = 0;
    uint64_t bytes = 0;

protected:
    // The words of the lines: "Testing NAME", "... entries tested ...".
    const char* lineVerb = "Testing";
    const char* summaryVerb = "tested";

private:
    std::string nameOf(const ArchiveReader& walking);

    const char* archiveName;
    uint32_t codePage;
    ArchiveReader rereader;  // opened for the first name that must be read as stored
    ErrorPrinter& printer;
    ProgressDisplay& progress;
    bool verbose;
    const Extractor* extractor = nullptr;
    const RunState* run = nullptr;
};
