/*
 * Reads the texts an installer stub displays from the resources of a 32- or 64-bit PE image. Bytes
 * gives bounds-checked little-endian reads over the image; PeImage::open follows the headers to
 * the section table and the root resource directory, fileOffset maps virtual addresses to file
 * offsets, and entries and data walk the tree of type, name and language. ReadStubTexts visits the
 * string-table and dialog types, hands each resource's first-language data to ReadStringBlock or
 * ReadDialog, and copies the collected StubTexts out only when everything parsed.
 */
#include "tools/kivpack/stub_texts.h"

namespace {

constexpr uint32_t kResourceString = 6;
constexpr uint32_t kResourceDialog = 5;
constexpr uint32_t kResourceDataDirectory = 2;
constexpr uint32_t kDialogSetFont = 0x40;  // DS_SETFONT: the font fields follow the title
constexpr uint16_t kStaticClass = 0x0082;
constexpr uint32_t kStaticTypeMask = 0x1F;
constexpr uint32_t kStaticIcon = 0x03, kStaticBitmap = 0x0E, kStaticMetafile = 0x0F;

// Little-endian reads that fail instead of leaving the buffer.
class Bytes {
public:
    // Does not own the bytes, which must outlive it; for PeImage they are the image vector's.
    Bytes(const uint8_t* bytes, size_t count) : data(bytes), size(count) {}
    bool u16(size_t at, uint16_t& v) const {
        // Written as size - at so that at + 2 cannot overflow; a read ending exactly at size
        // succeeds.
        if (at > size || size - at < 2) return false;
        v = static_cast<uint16_t>(data[at] | data[at + 1] << 8);
        return true;
    }
    bool u32(size_t at, uint32_t& v) const {
        uint16_t lo, hi;
        if (!u16(at, lo) || !u16(at + 2, hi)) return false;
        v = lo | static_cast<uint32_t>(hi) << 16;
        return true;
    }
    // A zero-terminated UTF-16 text; `at` moves past its terminator.
    bool text(size_t& at, std::u16string& out) const {
        out.clear();
        for (;;) {
            uint16_t c;
            if (!u16(at, c)) return false;
            at += 2;
            // On failure at may already have moved into the text; every caller then abandons the
            // whole template or block.
            if (c == 0) return true;
            out.push_back(static_cast<char16_t>(c));
        }
    }
    // A name or a number, as dialog templates store their menu, class and title fields:
    // 0 for none, FFFF followed by a number, or a text.
    bool textOrNumber(size_t& at, std::u16string& out, uint16_t& number) const {
        out.clear();
        number = 0;
        uint16_t first;
        if (!u16(at, first)) return false;
        // Bytes 00 00 give neither name nor number and move at by 2; FF FF 82 00 give number
        // 0x0082 with an empty name and move it by 4.
        if (first == 0) {
            at += 2;
            return true;
        }
        if (first == 0xFFFF) {
            at += 4;
            return u16(at - 2, number);
        }
        return text(at, out);
    }

    const uint8_t* data;
    size_t size;
};

class PeImage {
public:
    explicit PeImage(const std::vector<uint8_t>& image) : file(image.data(), image.size()) {}

    // Finds the section table and the resource directory.
    bool open(std::string& error) {
        uint16_t mz = 0;
        uint32_t pe = 0, signature = 0;
        // The DOS header's signature word, then at 0x3C the file offset of the PE header, whose
        // first double word must be the PE signature.
        if (!file.u16(0, mz) || mz != 0x5A4D || !file.u32(0x3C, pe) || !file.u32(pe, signature) ||
            signature != 0x4550) {
            error = "not a Windows executable";
            return false;
        }
        uint16_t optionalSize, magic;
        // After the 4-byte signature comes the 20-byte file header, with the section count at pe +
        // 6 and the optional header's size at pe + 20; the optional header starts at pe + 24 with
        // its magic, 0x10B for 32-bit and 0x20B for 64-bit images.
        if (!file.u16(pe + 6, sectionCount) || !file.u16(pe + 20, optionalSize) ||
            !file.u16(pe + 24, magic) || (magic != 0x10B && magic != 0x20B)) {
            error = "damaged executable headers";
            return false;
        }
        const size_t optional = pe + 24;
        // The data directories start 96 or 112 bytes into the optional header, and their count is
        // the double word just before them.
        const size_t directories = optional + (magic == 0x10B ? 96 : 112);
        uint32_t directoryCount, resourceRva = 0;
        if (!file.u32(directories - 4, directoryCount)) {
            error = "damaged executable headers";
            return false;
        }
        // The section table follows the optional header, whose size is taken from the file header
        // rather than assumed.
        sections = optional + optionalSize;
        // Directories are 8 bytes each, address then size, so the resource one is at directories +
        // 16; it must exist, be nonzero, and have its 16-byte header inside one section's data.
        if (directoryCount <= kResourceDataDirectory ||
            !file.u32(directories + 8 * kResourceDataDirectory, resourceRva) || resourceRva == 0 ||
            !fileOffset(resourceRva, 16, resources)) {
            error = "no resources";
            return false;
        }
        return true;
    }

    // The file offset of `size` bytes at a virtual address, inside one section's data.
    bool fileOffset(uint32_t rva, uint32_t size, size_t& out) const {
        for (uint16_t i = 0; i < sectionCount; i++) {
            // Section headers are 40 bytes: virtual address at 12, raw size at 16, raw data's file
            // offset at 20.
            const size_t s = sections + 40 * static_cast<size_t>(i);
            uint32_t address, rawSize, rawPointer;
            if (!file.u32(s + 12, address) || !file.u32(s + 16, rawSize) ||
                !file.u32(s + 20, rawPointer)) {
                return false;
            }
            // Only the raw data counts, so an address in a section's zero-filled tail beyond it is
            // not found.
            if (rva < address || rva - address >= rawSize) continue;
            const uint32_t inside = rva - address;
            // The first section holding rva decides: a range running past its raw data or the file
            // gives false without trying others. A section at 0x3000 with 0x800 raw bytes at file
            // offset 0x1200 maps rva 0x3010, size 16, to 0x1210.
            if (size > rawSize - inside || rawPointer > file.size ||
                file.size - rawPointer < static_cast<size_t>(inside) + size) {
                return false;
            }
            out = rawPointer + inside;
            return true;
        }
        return false;
    }

    struct Entry {
        uint32_t id = 0;      // when unnamed
        std::u16string name;  // when named
        uint32_t offset = 0;  // of the subdirectory or the data entry, from the directory's start
        bool isDirectory = false;
    };

    // The entries of a resource directory at `offset` from the start of the resources.
    bool entries(uint32_t offset, std::vector<Entry>& out) const {
        out.clear();
        uint16_t named, numbered;
        const size_t at = resources + offset;
        // A directory's 16-byte header ends with the counts of named and numbered entries; its
        // 8-byte entries follow, named ones first.
        if (!file.u16(at + 12, named) || !file.u16(at + 14, numbered)) return false;
        for (uint32_t i = 0; i < static_cast<uint32_t>(named) + numbered; i++) {
            uint32_t name, target;
            if (!file.u32(at + 16 + 8 * i, name) || !file.u32(at + 20 + 8 * i, target)) {
                return false;
            }
            Entry e;
            // A set high bit makes the name an offset, from the resources' start, to a length word
            // followed by that many UTF-16 units.
            if (name & 0x80000000) {
                size_t nameAt = resources + (name & 0x7FFFFFFF);
                uint16_t length;
                if (!file.u16(nameAt, length)) return false;
                for (uint16_t k = 0; k < length; k++) {
                    uint16_t c;
                    if (!file.u16(nameAt + 2 + 2 * static_cast<size_t>(k), c)) return false;
                    e.name.push_back(static_cast<char16_t>(c));
                }
            } else {
                e.id = name;
            }
            // A set high bit marks a subdirectory; otherwise the offset leads to a data entry.
            e.isDirectory = (target & 0x80000000) != 0;
            e.offset = target & 0x7FFFFFFF;
            out.push_back(e);
        }
        return true;
    }

    // The data of the first language of the resource whose language directory is `entry`.
    bool data(const Entry& entry, Bytes& out) const {
        std::vector<Entry> languages;
        // entry must be a name-level entry leading to a language directory whose first entry is a
        // data entry; later languages are ignored.
        if (!entry.isDirectory || !entries(entry.offset, languages) || languages.empty() ||
            languages[0].isDirectory) {
            return false;
        }
        uint32_t rva, size;
        size_t at;
        // A data entry holds the data's virtual address and size; the address is not relative to
        // the resources, so fileOffset maps it.
        if (!file.u32(resources + languages[0].offset, rva) ||
            !file.u32(resources + languages[0].offset + 4, size) || !fileOffset(rva, size, at)) {
            return false;
        }
        // The result points into the image and stays valid only while the vector lives unchanged.
        out = Bytes(file.data + at, size);
        return true;
    }

    Bytes file;
    uint16_t sectionCount = 0;
    // File offset of the section table, set by open.
    size_t sections = 0;
    // File offset of the root resource directory, the base of every directory and name offset.
    size_t resources = 0;
};

// A string-table block of 16 counted texts; block `id` holds numbers (id - 1) * 16 on.
bool ReadStringBlock(const Bytes& block, uint32_t id, StubTexts& out) {
    // Each slot is a length word and that many UTF-16 units without terminator, so block 2, for
    // example, fills numbers 16 to 31 and a zero length leaves its number out.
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
        if (!text.empty()) out.strings[(id - 1) * 16 + i] = text;
    }
    return true;
}

bool IsStaticClassName(const std::u16string& name) {
    const char16_t* lower = u"static";
    if (name.size() != 6) return false;
    for (size_t i = 0; i < 6; i++) {
        // Only ASCII A to Z are folded before comparing with "static".
        const char16_t c = (name[i] >= u'A' && name[i] <= u'Z') ? name[i] + 32 : name[i];
        if (c != lower[i]) return false;
    }
    return true;
}

void AddText(StubTexts::Dialog& dialog, const std::u16string& text) {
    if (text.empty()) return;
    for (const std::u16string& t : dialog.texts) {
        if (t == text) return;
    }
    dialog.texts.push_back(text);
}

// An extended dialog template: its caption and the texts of its controls, leaving out the
// resource names that icon and picture controls carry as their titles.
bool ReadDialog(const Bytes& t, StubTexts::Dialog& dialog, std::string& error) {
    const std::string where = "the dialog template " + dialog.name;
    uint16_t version, signature, itemCount;
    uint32_t style;
    if (!t.u16(0, version) || !t.u16(2, signature) || version != 1 || signature != 0xFFFF) {
        error = where + " is not of the extended layout (DIALOGEX)";
        return false;
    }
    std::u16string text;
    uint16_t number;
    // Offset 26 follows the fixed header: version, signature, help id, extended style, style at
    // 12, item count at 16, then x, y, cx, cy. Menu and class are read past, and the caption lands
    // in text.
    size_t at = 26;
    if (!t.u32(12, style) || !t.u16(16, itemCount) || !t.textOrNumber(at, text, number) ||
        !t.textOrNumber(at, text, number) || !t.text(at, text)) {
        error = where + " is damaged";
        return false;
    }
    AddText(dialog, text);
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
        // The style sits 8 bytes into the 24-byte item header, hence at - 16; a title given as a
        // number leaves text empty, and AddText drops it.
        if (!t.u32(at - 16, itemStyle) || !t.textOrNumber(at, className, classNumber) ||
            !t.textOrNumber(at, text, number) || !t.u16(at, extraSize)) {
            error = where + " is damaged";
            return false;
        }
        at += 2 + static_cast<size_t>(extraSize);
        // 0x0082 is the static class's ordinal; icon, bitmap and metafile statics name a resource
        // in their title rather than show it.
        const bool isStatic = classNumber == kStaticClass || IsStaticClassName(className);
        const uint32_t type = itemStyle & kStaticTypeMask;
        if (isStatic && (type == kStaticIcon || type == kStaticBitmap || type == kStaticMetafile)) {
            continue;
        }
        AddText(dialog, text);
    }
    return true;
}

}  // namespace

// First dialog of that name or null; the pointer lasts only while dialogs is unchanged.
const StubTexts::Dialog* StubTexts::findDialog(const std::string& name) const {
    for (const Dialog& d : dialogs) {
        if (d.name == name) return &d;
    }
    return nullptr;
}

bool ReadStubTexts(const std::vector<uint8_t>& image, StubTexts& out, std::string& error) {
    PeImage pe(image);
    if (!pe.open(error)) return false;
    StubTexts texts;
    std::vector<PeImage::Entry> types, resources;
    if (!pe.entries(0, types)) {
        error = "damaged resources";
        return false;
    }
    for (const PeImage::Entry& type : types) {
        // Only numbered types 6, string table, and 5, dialog; named types are skipped.
        if (!type.name.empty() || (type.id != kResourceString && type.id != kResourceDialog)) {
            continue;
        }
        if (!type.isDirectory || !pe.entries(type.offset, resources)) {
            error = "damaged resources";
            return false;
        }
        for (const PeImage::Entry& r : resources) {
            Bytes data(nullptr, 0);
            if (!pe.data(r, data)) {
                error = "damaged resources";
                return false;
            }
            if (type.id == kResourceString) {
                // Named blocks and block 0 are passed over, as (0 - 1) * 16 would wrap.
                if (r.name.empty() && r.id >= 1 && !ReadStringBlock(data, r.id, texts)) {
                    error = "damaged string table";
                    return false;
                }
                continue;
            }
            // The dialog hook is given template names; numbered templates are not keyed.
            if (r.name.empty()) continue;
            StubTexts::Dialog dialog;
            // Non-ASCII units of the name become '?'.
            for (char16_t c : r.name) dialog.name.push_back(c < 0x80 ? static_cast<char>(c) : '?');
            if (!ReadDialog(data, dialog, error)) return false;
            texts.dialogs.push_back(dialog);
        }
    }
    // Reached only when every resource parsed, so out is untouched on any failure.
    out = texts;
    return true;
}
