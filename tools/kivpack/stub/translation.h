// A translation of an installer's texts: the file a translator edits (UTF-8; each source
// text as the stub shows it beside its translation, by section) and the messages block
// kivpack puts between the stub and the archive, where the installer finds it.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "tools/kivpack/stub/stub_texts.h"

// The installer looks for the block's marker only in the first 16 chunks of 8176 bytes
// of its file, and reads at most 64 KB of the block.
constexpr size_t kMessagesLastStart = 130816;
constexpr size_t kMessagesBlockLimit = 65536;

class Translation {
public:
    // Reads the file's bytes against the texts of the stub. False, with a one-line message
    // "FILE:LINE: ..." in `error`, when any line is wrong.
    bool parse(const std::string& fileName, const std::string& text, const StubTexts& stub,
               std::string& error);
    // The marker line, a key="escaped text" line for each entry, and a terminating NUL.
    std::string block() const;

    struct Entry {
        std::string key;   // eight lower-case hexadecimal digits
        std::string text;  // in the code page, unescaped
    };
    uint32_t codePage = 0;
    bool rightToLeft = false;
    // In the file's order the keys of the texts as systems of its code page read them,
    // then those of the other ANSI code pages' readings that differ (several for a text).
    std::vector<Entry> entries;
};

// The file a translator starts from: every text of the stub beside itself, by section, in
// the first ANSI code page that has all of them.
std::string translationTemplate(const StubTexts& stub);

// The block of a translation file for an installer made of `stub`, checked to lie where
// the installer looks for it. False with a message in `error`.
bool makeMessagesBlock(const std::string& fileName, const std::string& text,
                       const std::vector<uint8_t>& stub, std::string& block, std::string& error);
