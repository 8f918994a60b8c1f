// What `kivpack extract` shows and answers while the installer's extraction writes the
// files: the lines and counts of a test, and an existing file kept.
#pragma once

#include "tools/kivpack/inspect/test_reporter.h"

class ExtractReporter : public TestReporter {
public:
    ExtractReporter(const char* archive, uint32_t ansiCodePage, ErrorPrinter& errorPrinter,
                    ProgressDisplay& progressLine, bool verboseLines)
        : TestReporter(archive, ansiCodePage, errorPrinter, progressLine, verboseLines) {
        lineVerb = "Extracting";
        summaryVerb = "extracted";
    }

    // Nothing that is there already is replaced: the file stays, said as a warning.
    ReplaceAnswer askReplace(const char* name, uint64_t newSize, uint32_t dosTime) override;
};
