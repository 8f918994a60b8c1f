/*
 * Collects the texts an installer stub displays from its PE resources. readStubTexts opens the
 * image with PeImage, walks the type level of the resource tree, and fetches the first language's
 * data of each string-table block and named dialog template as PeBytes. readStringBlock files the
 * counted texts under their numbers, and readDialog gathers a template's caption and control texts
 * through addText. Everything goes into a local StubTexts that is copied out only when every
 * resource parsed.
 */
#include "tools/kivpack/stub/stub_texts.h"

#include "tools/kivpack/stub/pe_image.h"

namespace {

constexpr uint32_t kResourceString = 6;
constexpr uint32_t kResourceDialog = 5;
constexpr uint32_t kDialogSetFont = 0x40;  // DS_SETFONT: the font fields follow the title
constexpr uint16_t kStaticClass = 0x0082;
constexpr uint32_t kStaticTypeMask = 0x1F;
constexpr uint32_t kStaticIcon = 0x03, kStaticBitmap = 0x0E, kStaticMetafile = 0x0F;

// A string-table block of 16 counted texts; block `id` holds numbers (id - 1) * 16 on.
bool readStringBlock(const PeBytes& block, uint32_t id, StubTexts& out) {
    // Each of the 16 slots is a length word followed by that many UTF-16 units with no terminator,
    // so a zero length is an unused slot; block 3, for example, fills numbers 32 to 47.
    size_t at = 0;
    for (uint32_t i = 0; i < 16; i++) {
        uint16_t length;
        if (!block.u16(at, length)) return false;
        at += 2;
        std::u16string text;
        for (uint16_t k = 0; k < length; k++, at += 2) {
            uint16_t c;
            if (!block.u16(at, c)) return false;
            text.push_back(static_cast<char16_t>(c));
        }
        // Empty slots stay out of the map, and the caller never passes id 0, whose base (id - 1) *
        // 16 would wrap around.
        if (!text.empty()) out.strings[(id - 1) * 16 + i] = text;
    }
    return true;
}

bool isStaticClassName(const std::u16string& name) {
    const char16_t* lower = u"static";
    if (name.size() != 6) return false;
    for (size_t i = 0; i < 6; i++) {
        // Only ASCII A to Z are folded, so the comparison with "static" ignores case for those
        // letters alone.
        const char16_t c = (name[i] >= u'A' && name[i] <= u'Z') ? name[i] + 32 : name[i];
        if (c != lower[i]) return false;
    }
    return true;
}

void addText(StubTexts::Dialog& dialog, const std::u16string& text) {
    if (text.empty()) return;
    for (const std::u16string& t : dialog.texts) {
        if (t == text) return;
    }
    dialog.texts.push_back(text);
}

// An extended dialog template: its caption and the texts of its controls, leaving out the
// resource names that icon and picture controls carry as their titles.
bool readDialog(const PeBytes& t, StubTexts::Dialog& dialog, std::string& error) {
    const std::string where = "the dialog template " + dialog.name;
    uint16_t version, signature, itemCount;
    uint32_t style;
    if (!t.u16(0, version) || !t.u16(2, signature) || version != 1 || signature != 0xFFFF) {
        error = where + " is not of the extended layout (DIALOGEX)";
        return false;
    }
    std::u16string text;
    uint16_t number;
    // 26 is the menu field's offset, after version, signature, help id, extended style, style at
    // 12, item count at 16, and x, y, cx, cy. Menu and class are read past, and the caption then
    // lands in text.
    size_t at = 26;
    if (!t.u32(12, style) || !t.u16(16, itemCount) || !t.textOrNumber(at, text, number) ||
        !t.textOrNumber(at, text, number) || !t.text(at, text)) {
        error = where + " is damaged";
        return false;
    }
    addText(dialog, text);
    if (style & kDialogSetFont) {
        at += 6;  // point size, weight, italic, character set
        if (!t.text(at, text)) {
            error = where + " is damaged";
            return false;
        }
    }
    for (uint16_t i = 0; i < itemCount; i++) {
        at = (at + 3) & ~static_cast<size_t>(3);  // items start on four-byte boundaries
        uint32_t itemStyle;
        std::u16string className;
        uint16_t classNumber, extraSize;
        at += 24;  // help id, extended style, style, x, y, cx, cy, id
        // The item's style is 8 bytes into its 24-byte header, hence at - 16; a title given as a
        // number leaves text empty, so addText drops it.
        if (!t.u32(at - 16, itemStyle) || !t.textOrNumber(at, className, classNumber) ||
            !t.textOrNumber(at, text, number) || !t.u16(at, extraSize)) {
            error = where + " is damaged";
            return false;
        }
        // The extra creation data, counted by its size word, is skipped unread.
        at += 2 + static_cast<size_t>(extraSize);
        // Ordinal 0x0082 is the static control class; a static of icon, bitmap or metafile type
        // carries a resource name as its title, not a shown text.
        const bool isStatic = classNumber == kStaticClass || isStaticClassName(className);
        const uint32_t type = itemStyle & kStaticTypeMask;
        if (isStatic && (type == kStaticIcon || type == kStaticBitmap || type == kStaticMetafile)) {
            continue;
        }
        addText(dialog, text);
    }
    return true;
}

}  // namespace

// The first dialog with that name, or null; the pointer stays valid only while dialogs is not
// modified.
const StubTexts::Dialog* StubTexts::findDialog(const std::string& name) const {
    for (const Dialog& d : dialogs) {
        if (d.name == name) return &d;
    }
    return nullptr;
}

bool readStubTexts(const std::vector<uint8_t>& image, StubTexts& out, std::string& error) {
    PeImage pe(image);
    if (!pe.open(error)) return false;
    StubTexts texts;
    std::vector<PeImage::Entry> types, resources;
    if (!pe.entries(0, types)) {
        error = "damaged resources";
        return false;
    }
    for (const PeImage::Entry& type : types) {
        // Only the numbered types 6, string table, and 5, dialog, are read; named types are
        // skipped.
        if (!type.name.empty() || (type.id != kResourceString && type.id != kResourceDialog)) {
            continue;
        }
        if (!type.isDirectory || !pe.entries(type.offset, resources)) {
            error = "damaged resources";
            return false;
        }
        for (const PeImage::Entry& r : resources) {
            PeBytes data(nullptr, 0);
            if (!pe.data(r, data)) {
                error = "damaged resources";
                return false;
            }
            if (type.id == kResourceString) {
                // Named string blocks and block 0 are passed over without error.
                if (r.name.empty() && r.id >= 1 && !readStringBlock(data, r.id, texts)) {
                    error = "damaged string table";
                    return false;
                }
                continue;
            }
            // The dialog hook is given template names; numbered templates are not keyed.
            if (r.name.empty()) continue;
            StubTexts::Dialog dialog;
            // Non-ASCII units of the name become '?', so the name stays a plain narrow string.
            for (char16_t c : r.name) dialog.name.push_back(c < 0x80 ? static_cast<char>(c) : '?');
            if (!readDialog(data, dialog, error)) return false;
            texts.dialogs.push_back(dialog);
        }
    }
    // Assigned only after every resource parsed, so out is left as it was on failure.
    out = texts;
    return true;
}
