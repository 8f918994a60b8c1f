// What the extraction asks of whoever runs it: the installer's window, a silent run or a
// tool. Error lines go through reportError (base/error_report.h), which every layer shares.
#pragma once

#include <stdint.h>

#include "extract/replace_policy.h"

class ExtractCallbacks {
public:
    // A file is about to be extracted, or skipped in a solid stream; false stops the
    // extraction before it.
    virtual bool announceFile(const char* name, bool skipping) = 0;
    // Bytes of the archive done out of its total; called for every block read.
    virtual void reportProgress(uint64_t total, uint64_t done) = 0;
    // The existing file `name` is in the way of a new one: the user's answer. Asked only
    // when the policy does not decide (replace_policy.h).
    virtual ReplaceAnswer askReplace(const char* name, uint64_t newSize, uint32_t dosTime) = 0;
    // The user's new name for the file `name` (1024 bytes, replaced); false: cancelled.
    virtual bool askNewName(char* name) = 0;
    // Fills `password` (128 bytes); false when none is given.
    virtual bool askPassword(char* password, const char* archiveName) = 0;

protected:
    ~ExtractCallbacks() = default;
};
