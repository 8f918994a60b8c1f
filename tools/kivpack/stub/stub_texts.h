// The texts an installer stub shows, read from its PE resources: the string table, and the
// caption and control texts of its named dialog templates. kivpack keys translations with
// them, so it works with any build of the stub.
#pragma once

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

struct StubTexts {
    struct Dialog {
        std::string name;                   // the template's name, which keys its texts
        std::vector<std::u16string> texts;  // caption, then control texts; none empty or twice
    };
    std::map<uint32_t, std::u16string> strings;  // by number; empty texts are absent
    std::vector<Dialog> dialogs;                 // in the order of the resource directory

    const Dialog* findDialog(const std::string& name) const;
};

// Reads the texts of a 32- or 64-bit PE image. Of a resource in several languages the
// first is read. False, with a message in `error`, when the image or its resources are
// damaged or a dialog template is not of the extended layout.
bool readStubTexts(const std::vector<uint8_t>& image, StubTexts& out, std::string& error);
