// What the extraction asks of whoever runs it: the installer's window, a silent run or a
// tool. Error lines go through reportError (base/error_report.h), which every layer shares.
#pragma once

#include <stdint.h>

class ExtractCallbacks {
public:
    // A file is about to be extracted, or skipped in a solid stream; false stops the
    // extraction before it.
    virtual bool announceFile(const char* name, bool skipping) = 0;
    // Bytes of the archive done out of its total; called for every block read.
    virtual void reportProgress(uint64_t total, uint64_t done) = 0;
    // An existing file is in the way: 'Y' overwrite, 'N' keep it, 'R' use the new name
    // now in `name` (1024 bytes), 'C' cancel the run.
    virtual char askReplace(char* name, uint64_t newSize, uint32_t dosTime) = 0;
    // Fills `password` (128 bytes); false when none is given.
    virtual bool askPassword(char* password, const char* archiveName) = 0;

protected:
    ~ExtractCallbacks() = default;
};
