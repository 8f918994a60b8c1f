/*
 * Builds small PE images in memory whose only section holds a resource tree, so that the readers
 * of an installer stub's dialogs and string table can be tested without a real executable.
 * Resources are collected by add, addStrings and addDialog and only laid out when build runs.
 * build sorts them, writes the three directory levels, then the name strings, the data entries and
 * the data, patching each offset once the position it points to is known. standInStub fills a
 * builder from the resource source files, parsing string lines and dialog blocks line by line into
 * the same resource kinds.
 */
#include "support/pe_image_builder.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "app/stub_mark.h"
#include "pack/little_endian.h"
#include "tools/kivpack/support/code_page_text.h"

namespace {

// Writes the low 16 bits little-endian into an existing slot; the vector must already hold at + 2
// bytes, since these helpers patch rather than append.
void set16(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    out[at] = static_cast<uint8_t>(v);
    out[at + 1] = static_cast<uint8_t>(v >> 8);
}
// Low half first, so 0x12345678 lands as the bytes 78 56 34 12.
void set32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    set16(out, at, v & 0xFFFF);
    set16(out, at + 2, v >> 16);
}
// UTF-16LE followed by one zero unit, the terminated form used for captions, texts and class
// names.
void PutText(std::vector<uint8_t>& out, const std::u16string& text) {
    for (char16_t c : text) putLe16(out, c);
    putLe16(out, 0);
}
// Zero padding up to the next multiple of to; nothing is added when the size is already aligned.
void align(std::vector<uint8_t>& out, size_t to) {
    while (out.size() % to != 0) out.push_back(0);
}

// The section's address in memory; data entries hold image-relative addresses, so they add this to
// offsets within the tree.
constexpr uint32_t kSectionRva = 0x1000;
// The headers take exactly this many bytes, so the tree appended after them starts here.
constexpr uint32_t kSectionFileOffset = 0x200;

std::u16string wideBytes(const std::string& utf8) {
    std::u16string wide;
    utf16FromUtf8(utf8, wide);
    return wide;
}

// Binary mode keeps the text exactly as stored, including carriage returns, which the dialog
// parser strips itself.
std::string readSource(const char* relative) {
    std::ifstream in(std::string(KIV_SOURCE_DIR) + "/" + relative, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The text between the first pair of quotation marks, with the C escapes \" \\ \n resolved.
bool quotedText(const std::string& line, std::string& out) {
    // Without an opening quote there is no text, and callers ignore the line.
    const size_t start = line.find('"');
    if (start == std::string::npos) return false;
    out.clear();
    for (size_t i = start + 1; i < line.size(); i++) {
        if (line[i] == '"') return true;
        // Any escaped character other than n is kept as itself, which covers \" and \\; a
        // backslash as the very last character goes through the else branch unchanged.
        if (line[i] == '\\' && i + 1 < line.size()) {
            const char e = line[++i];
            out.push_back(e == 'n' ? '\n' : e);
        } else {
            out.push_back(line[i]);
        }
    }
    // No closing quote: out holds a partial text, but the false return makes callers skip it.
    return false;
}

}  // namespace

void PeImageBuilder::add(uint32_t type, const std::u16string& name, uint32_t id, uint16_t language,
                         const std::vector<uint8_t>& data) {
    // No duplicate check; two resources with the same type, name and language both reach build.
    resources.push_back(Resource{type, name, id, language, data});
}

void PeImageBuilder::addStrings(const std::map<uint32_t, std::u16string>& strings,
                                uint16_t language) {
    // Keys are block numbers: string id n belongs to block n / 16 + 1, so ids 0 to 15 go to block
    // 1 and id 17 to block 2; operator[] only creates the empty block.
    std::map<uint32_t, std::vector<uint8_t>> blocks;
    for (const auto& s : strings) blocks[s.first / 16 + 1];
    for (auto& b : blocks) {
        // Each block holds all 16 slots in order; block 2 covers ids 16 to 31, and an absent id is
        // written as a zero count with no characters, since counted texts carry no terminator.
        for (uint32_t n = (b.first - 1) * 16; n < b.first * 16; n++) {
            const auto found = strings.find(n);
            const std::u16string text = found != strings.end() ? found->second : u"";
            putLe16(b.second, static_cast<uint32_t>(text.size()));
            for (char16_t c : text) putLe16(b.second, c);
        }
        // Type 6 is the string-table resource type, and the block number becomes its numeric id.
        add(6, u"", b.first, language, b.second);
    }
}

void PeImageBuilder::addDialog(const std::u16string& name, const std::u16string& caption,
                               const std::vector<Control>& controls, uint16_t language) {
    // Type 5 is the dialog resource type; dialogs are always named here, with id left at 0.
    add(5, name, 0, language, dialogTemplate(caption, controls));
}

// Only the text is set; the class stays the numbered Static class and the title stays text rather
// than a number.
PeImageBuilder::Control textControl(const std::u16string& text) {
    PeImageBuilder::Control c;
    c.text = text;
    return c;
}

std::vector<uint8_t> PeImageBuilder::dialogTemplate(const std::u16string& caption,
                                                    const std::vector<Control>& controls) {
    std::vector<uint8_t> t;
    putLe16(t, 1);           // version
    putLe16(t, 0xFFFF);      // signature of the extended layout
    putLe32(t, 0);           // help id
    putLe32(t, 0);           // extended style
    putLe32(t, 0x80C800C0);  // WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT | DS_MODALFRAME
    // The count must match the items written below, since readers walk exactly this many.
    putLe16(t, static_cast<uint32_t>(controls.size()));
    // Position and size are arbitrary; the readers under test only need the texts.
    for (int i = 0; i < 4; i++) putLe16(t, 10);  // x, y, cx, cy
    putLe16(t, 0);                               // no menu
    putLe16(t, 0);                               // the predefined dialog class
    PutText(t, caption);
    putLe16(t, 8);    // point size
    putLe16(t, 400);  // weight
    t.push_back(0);   // italic
    t.push_back(1);   // character set
    PutText(t, u"MS Sans Serif");
    for (const Control& c : controls) {
        // Each item starts on a four-byte boundary measured from the template start.
        align(t, 4);
        putLe32(t, 0);                     // help id
        putLe32(t, 0);                     // extended style
        putLe32(t, 0x50000000 | c.style);  // WS_CHILD | WS_VISIBLE
        for (int i = 0; i < 4; i++) putLe16(t, 5);
        putLe32(t, 0xFFFFFFFF);  // id
        // An empty class name selects the numbered class: 0xFFFF marks an ordinal, followed by its
        // number.
        if (c.className.empty()) {
            putLe16(t, 0xFFFF);
            putLe16(t, c.classNumber);
        } else {
            PutText(t, c.className);
        }
        // A title number, such as the 101 that standInStub gives a picture, replaces the text with
        // an ordinal in the same 0xFFFF form.
        if (c.titleNumber != 0) {
            putLe16(t, 0xFFFF);
            putLe16(t, c.titleNumber);
        } else {
            PutText(t, c.text);
        }
        putLe16(t, 2);  // two bytes of creation data, which the reader skips
        putLe16(t, 0xABCD);
    }
    return t;
}

std::vector<uint8_t> PeImageBuilder::build(bool is64) const {
    // The resource tree: types, then names (named before numbered, each in order), then
    // languages; after the directories the names, the data entries and the data.
    auto before = [](const Resource* a, const Resource* b) {
        if (a->type != b->type) return a->type < b->type;
        // Named entries sort before numbered ones of the same type, matching a directory's layout
        // with named entries first; names compare by UTF-16 code units.
        if (a->name.empty() != b->name.empty()) return !a->name.empty();
        if (a->name != b->name) return a->name < b->name;
        if (a->id != b->id) return a->id < b->id;
        return a->language < b->language;
    };
    std::vector<const Resource*> sorted;
    for (const Resource& r : resources) sorted.push_back(&r);
    // After sorting, resources that differ only in language are adjacent, which the grouping by
    // neighbours below relies on.
    std::sort(sorted.begin(), sorted.end(), before);
    auto sameName = [](const Resource* a, const Resource* b) {
        return a->type == b->type && a->name == b->name && a->id == b->id;
    };

    std::vector<uint8_t> tree;
    std::vector<std::pair<size_t, const Resource*>> nameFixups, dataFixups;
    // Appends a 16-byte directory header with the named and numbered counts at offsets 12 and 14,
    // plus zeroed 8-byte entries, and returns the offset of the first entry; directory(1, 2) adds
    // 40 bytes.
    auto directory = [&](uint32_t named, uint32_t numbered) {
        const size_t at = tree.size();
        tree.resize(at + 16 + 8 * (named + numbered), 0);
        set16(tree, at + 12, named);
        set16(tree, at + 14, numbered);
        return at + 16;
    };
    std::vector<uint32_t> types;
    for (const Resource* r : sorted) {
        if (types.empty() || types.back() != r->type) types.push_back(r->type);
    }
    // Types are always numbers, so the root directory has no named entries.
    size_t typeEntry = directory(0, static_cast<uint32_t>(types.size()));
    for (uint32_t type : types) {
        std::vector<const Resource*> ofType;
        for (const Resource* r : sorted) {
            if (r->type == type) ofType.push_back(r);
        }
        std::vector<const Resource*> names;
        for (const Resource* r : ofType) {
            if (names.empty() || !sameName(names.back(), r)) names.push_back(r);
        }
        uint32_t named = 0;
        for (const Resource* r : names) named += r->name.empty() ? 0 : 1;
        set32(tree, typeEntry, type);
        // The high bit marks an entry pointing to a subdirectory; the offset is the current end of
        // the tree, where the next directory call places it.
        set32(tree, typeEntry + 4, 0x80000000 | static_cast<uint32_t>(tree.size()));
        typeEntry += 8;
        // Named entries come first in names, so the entries are filled in the order the two counts
        // declare.
        size_t nameEntry = directory(named, static_cast<uint32_t>(names.size()) - named);
        for (const Resource* n : names) {
            if (n->name.empty()) {
                set32(tree, nameEntry, n->id);
            } else {
                // Name strings go after all directories, so their offsets are patched later; only
                // the entry's position is recorded here.
                nameFixups.push_back({nameEntry, n});
            }
            set32(tree, nameEntry + 4, 0x80000000 | static_cast<uint32_t>(tree.size()));
            nameEntry += 8;
            std::vector<const Resource*> languages;
            for (const Resource* r : ofType) {
                if (sameName(r, n)) languages.push_back(r);
            }
            // Language entries are the leaves: each points to a data entry that does not exist
            // yet, so its offset is patched later, without the high bit.
            size_t languageEntry = directory(0, static_cast<uint32_t>(languages.size()));
            for (const Resource* l : languages) {
                set32(tree, languageEntry, l->language);
                dataFixups.push_back({languageEntry + 4, l});
                languageEntry += 8;
            }
        }
    }
    // Name offsets also carry the high bit; each string is a 16-bit count followed by that many
    // UTF-16 units, without a terminator.
    for (const auto& f : nameFixups) {
        set32(tree, f.first, 0x80000000 | static_cast<uint32_t>(tree.size()));
        putLe16(tree, static_cast<uint32_t>(f.second->name.size()));
        for (char16_t c : f.second->name) putLe16(tree, c);
    }
    // Data entries start on a four-byte boundary after the variable-length names.
    align(tree, 4);
    std::vector<size_t> entryAt;
    // One 16-byte data entry per language entry, in the same order, so entryAt[i] belongs to
    // dataFixups[i]; its last two fields stay zero.
    for (const auto& f : dataFixups) {
        set32(tree, f.first, static_cast<uint32_t>(tree.size()));
        entryAt.push_back(tree.size());
        tree.resize(tree.size() + 16, 0);
    }
    for (size_t i = 0; i < dataFixups.size(); i++) {
        align(tree, 4);
        // Data entries hold memory addresses rather than tree offsets: with the tree at the start
        // of the section at 0x1000, data at tree offset 0x120 gets 0x1120.
        set32(tree, entryAt[i], kSectionRva + static_cast<uint32_t>(tree.size()));
        set32(tree, entryAt[i] + 4, static_cast<uint32_t>(dataFixups[i].second->data.size()));
        tree.insert(tree.end(), dataFixups[i].second->data.begin(),
                    dataFixups[i].second->data.end());
    }
    // Rounds the section's file size up to a multiple of 0x200.
    align(tree, 0x200);

    // Headers plus padding up to the section's file offset, all zero except the fields set below.
    std::vector<uint8_t> image(kSectionFileOffset, 0);
    image[0] = 'M';
    image[1] = 'Z';
    const size_t pe = 0x40;
    // The DOS header's field at 0x3C gives the offset of the PE signature.
    set32(image, 0x3C, pe);
    // The signature bytes P, E, 0, 0 read as a little-endian 32-bit number.
    set32(image, pe, 0x4550);
    set16(image, pe + 4, is64 ? 0x8664 : 0x14C);
    set16(image, pe + 6, 1);  // one section
    // 224 bytes for a PE32 optional header and 240 for PE32+, each ending in 16 data directories.
    const uint32_t optionalSize = is64 ? 240 : 224;
    set16(image, pe + 20, optionalSize);
    const size_t optional = pe + 24;
    set16(image, optional, is64 ? 0x20B : 0x10B);
    // The data directories start 96 bytes into a PE32 optional header and 112 into PE32+; the
    // directory count just before them is set to 16.
    const size_t directories = optional + (is64 ? 112 : 96);
    set32(image, directories - 4, 16);
    // Directory 2, 16 bytes in, is the resource table: its address and size.
    set32(image, directories + 16, kSectionRva);
    set32(image, directories + 20, static_cast<uint32_t>(tree.size()));
    const size_t section = optional + optionalSize;
    const char name[] = ".rsrc";
    // Section names take eight bytes; the remaining three stay zero.
    std::copy(name, name + 5, image.begin() + static_cast<long>(section));
    // Virtual size and raw size are equal, so the section maps the tree exactly as stored.
    set32(image, section + 8, static_cast<uint32_t>(tree.size()));
    set32(image, section + 12, kSectionRva);
    set32(image, section + 16, static_cast<uint32_t>(tree.size()));
    set32(image, section + 20, kSectionFileOffset);
    // image has exactly 0x200 bytes here, so the tree lands at the section's file offset.
    image.insert(image.end(), tree.begin(), tree.end());
    return image;
}

std::vector<uint8_t> standInStub() {
    PeImageBuilder b;
    std::map<uint32_t, std::u16string> strings;
    // substr(11) starts right after the KIV_STRING( prefix, and stoul stops at the first
    // non-digit, so KIV_STRING(42, "Hi") stores id 42.
    std::istringstream table(readSource("resources/string_table.inc"));
    std::string line, text;
    while (std::getline(table, line)) {
        if (line.rfind("KIV_STRING(", 0) == 0 && quotedText(line, text)) {
            strings[static_cast<uint32_t>(std::stoul(line.substr(11)))] = wideBytes(text);
        }
    }
    b.addStrings(strings);

    // Each DIALOGEX block: its caption, and for each control line the text of its first
    // argument when that is quoted; a CONTROL with a bare name is a picture.
    std::istringstream rc(readSource("resources/kivsfx.rc"));
    std::string dialog;
    std::u16string caption;
    std::vector<PeImageBuilder::Control> controls;
    bool inside = false;
    while (std::getline(rc, line)) {
        // Drops the carriage return of CRLF sources, so neither word nor a quoted text ends with
        // it.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t first = line.find_first_not_of(" \t");
        // The first token, up to a space, tab or comma; empty for blank lines.
        const std::string word =
            first == std::string::npos
                ? ""
                : line.substr(first, line.find_first_of(" \t,", first) - first);
        // The dialog name is the text before the first space; caption and controls left from an
        // earlier dialog are dropped.
        if (line.find(" DIALOGEX ") != std::string::npos) {
            dialog = line.substr(0, line.find(' '));
            caption.clear();
            controls.clear();
        } else if (word == "CAPTION" && quotedText(line, text)) {
            caption = wideBytes(text);
        } else if (word == "BEGIN" && !dialog.empty()) {
            inside = true;
        } else if (word == "END" && inside) {
            b.addDialog(wideBytes(dialog), caption, controls);
            inside = false;
            dialog.clear();
        } else if (inside && !word.empty()) {
            PeImageBuilder::Control c;
            // rest begins right after the keyword, so its first non-blank character shows whether
            // the first argument is quoted.
            const std::string rest = line.substr(first + word.size());
            const size_t arg = rest.find_first_not_of(" \t");
            if (arg != std::string::npos && rest[arg] == '"' && quotedText(rest, text)) {
                c.text = wideBytes(text);
            } else if (word == "CONTROL") {
                c.titleNumber = 101;
                c.style = 0x0E;  // SS_BITMAP
            }
            // Controls without a quoted first argument are still added, with an empty text, so the
            // control count follows the source.
            controls.push_back(c);
        }
    }
    const std::string mark = KIVSFX_STUB_MARK;
    // A type 10 resource named KIVSFX holds the mark's bytes, without a terminator.
    b.add(10, u"KIVSFX", 0, 0x405, std::vector<uint8_t>(mark.begin(), mark.end()));
    // Built as a PE32 image, the default of build.
    return b.build();
}
