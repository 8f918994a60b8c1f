// The messages block: replacements of the texts the user sees, found by a CRC-32 key of the
// text itself, read from the executable ahead of its archive. The block is outside input:
// every read is bounded by its length.
#pragma once

#include <stdint.h>

enum class TextKind { String, Dialog };

class MessageTable {
public:
    MessageTable() = default;
    ~MessageTable();
    MessageTable(const MessageTable&) = delete;
    MessageTable& operator=(const MessageTable&) = delete;

    // Finds the block in the executable and keeps it unescaped; a name without a path is
    // looked for in the running executable's own folder. Any failure leaves no block and is
    // not reported. True when a block was loaded.
    bool load(const char* executableName);
    // Right-to-left when the resources hold the dialog "RTL" or the block maps the layout key
    // to "RTL".
    void decideDirection(bool hasRtlDialogResource);
    // Writes the replacement of `source`, or `source` itself, into `dest` of `capacity`
    // bytes; dest may be source's own buffer. `extra` (may be null) is the dialog's name.
    void lookup(char* dest, int capacity, const char* source, const char* extra,
                TextKind kind) const;
    void clear();

    char* blockText = nullptr;  // unescaped, NUL-terminated; raw line breaks are form feeds
    int32_t blockLength = 0;
    bool rightToLeft = false;
};

// The eight lower-case hexadecimal digits of the CRC-32 of prefix, extra (may be null) and
// source, NUL-terminated.
void textKey(char out[9], char prefix, const char* extra, const char* source);

// The table of the run.
MessageTable& installedMessages();

// Replaces a string-table text in place through the table of the run.
void lookupStringText(char* text, int capacity);

// The run's translations: loads the block of the installer `programPath`, decides the
// layout direction and routes every string-table text through the table.
void installMessageTable(const char* programPath, bool hasRtlDialogResource);
