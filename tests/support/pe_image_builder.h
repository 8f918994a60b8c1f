// Small PE images that carry resources, for the readers of an installer stub's texts.
#pragma once

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

class PeImageBuilder {
public:
    struct Control {
        std::u16string text;
        uint16_t titleNumber = 0;       // a numbered title (a picture's resource) when set
        uint16_t classNumber = 0x0082;  // the predefined class Static
        std::u16string className;       // a named class instead, when not empty
        uint32_t style = 0;
    };

    // A resource named `name`, or numbered `id` when the name is empty.
    void add(uint32_t type, const std::u16string& name, uint32_t id, uint16_t language,
             const std::vector<uint8_t>& data);
    // The string table: blocks of 16 counted texts.
    void addStrings(const std::map<uint32_t, std::u16string>& strings, uint16_t language = 0x405);
    void addDialog(const std::u16string& name, const std::u16string& caption,
                   const std::vector<Control>& controls, uint16_t language = 0x405);
    // A 32-bit (PE32) or 64-bit (PE32+) image with one section, the resources.
    std::vector<uint8_t> build(bool is64 = false) const;

    // An extended dialog template (DIALOGEX) with a font.
    static std::vector<uint8_t> dialogTemplate(const std::u16string& caption,
                                               const std::vector<Control>& controls);

private:
    struct Resource {
        uint32_t type;
        std::u16string name;
        uint32_t id;
        uint16_t language;
        std::vector<uint8_t> data;
    };
    std::vector<Resource> resources;
};

// A control of the Static class titled `text`.
PeImageBuilder::Control textControl(const std::u16string& text);

// A stand-in for the installer stub: a PE image with the installer's string table and
// dialog templates, read from the resource sources (resources/string_table.inc and the
// dialogs of resources/kivsfx.rc).
std::vector<uint8_t> standInStub();
