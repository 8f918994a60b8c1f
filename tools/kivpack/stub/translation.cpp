/*
 * Turns a translator's UTF-8 file into the messages block an installer reads, checked against the
 * texts read from its stub, and writes the template such a file starts from. makeMessagesBlock
 * reads the stub's texts, has Translation::parse feed each line to a Parser, then builds the block
 * and checks where it will lie. The Parser keeps state across lines: the code page, which must
 * precede any section, the current [strings] or dialog section, every key made so far, and the
 * keys of other code pages' readings, which finish appends behind the file's own. Each entry is
 * converted to the code page, held to the installer's buffer sizes and keyed with textKey.
 */
#include "tools/kivpack/stub/translation.h"

#include <stdio.h>
#include <string.h>

#include <map>
#include <set>

#include "base/strings.h"
#include "tools/kivpack/support/code_page_text.h"
#include "ui/message_table.h"

namespace {

// What the installer keeps of a replacement: a string-table text goes into a buffer of
// 256 bytes, a dialog text into one of 1024.
constexpr size_t kStringTextLimit = 255;
// Each limit is its buffer's size less one byte.
constexpr size_t kDialogTextLimit = 1023;
constexpr uint32_t kScaleLimit = 1000;  // percent; a larger dialog would not fit a screen

// The ANSI code pages, the most common first: those a template tries, and those whose
// readings of the stub's texts a translation is keyed under.
constexpr uint32_t kAnsiCodePages[] = {1252, 1250, 1251, 1253, 1254, 1255, 1256,
                                       1257, 1258, 874,  932,  936,  949,  950};

std::string quotedText(const std::string& utf8) { return "\"" + escapeText(utf8) + "\""; }

// At least four upper-case hex digits: 0x7 gives "U+0007", 0x1F600 gives "U+1F600"; 16 bytes hold
// even "U+FFFFFFFF" with its terminator.
std::string charName(char32_t c) {
    char name[16];
    snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(c));
    return name;
}

// A character above the 16-bit range is split into a surrogate pair: 0x1F600 less 0x10000 is
// 0xF600, whose top bits 0x3D and low ten bits 0x200 give 0xD83D and 0xDE00.
std::string utf8FromChar(char32_t c) {
    if (c < 0x10000) return utf8FromUtf16(std::u16string(1, static_cast<char16_t>(c)));
    const char16_t pair[] = {static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)),
                             static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF))};
    return utf8FromUtf16(std::u16string(pair, 2));
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// One line of the file and the position read up to.
class LineReader {
public:
    // Keeps a reference to the text, so the text must outlive the reader.
    explicit LineReader(const std::string& text) : line(text) {}

    void skipBlanks() {
        while (pos < line.size() && isBlank(line[pos])) pos++;
    }
    // Only blanks or a comment left.
    bool atEnd() {
        skipBlanks();
        // A '#' outside quotation marks starts a comment, so a line holding only a comment counts
        // as empty.
        return pos == line.size() || line[pos] == '#';
    }
    bool take(char c) {
        skipBlanks();
        if (pos == line.size() || line[pos] != c) return false;
        pos++;
        return true;
    }
    char peek() {
        skipBlanks();
        // Returns 0 at the line's end, which matches none of the characters its callers test for.
        return pos < line.size() ? line[pos] : 0;
    }
    // A text between quotation marks with its escapes resolved; false with `error`.
    bool quoted(std::string& out, std::string& error) {
        // The opening mark may follow blanks; inside the text, blanks and '#' are kept as they
        // are.
        out.clear();
        if (!take('"')) {
            error = "a text between quotation marks expected";
            return false;
        }
        while (pos < line.size()) {
            const char c = line[pos++];
            if (c == '"') return true;
            if (c != '\\') {
                out.push_back(c);
                continue;
            }
            const char e = pos < line.size() ? line[pos++] : 0;
            const char* escapes = "\"\\nrt";
            const char* values = "\"\\\n\r\t";
            // strchr given 0 would find the terminator of escapes, so a backslash at the line's
            // end is handled apart; otherwise the escape's place in escapes picks its value, 'n'
            // at index 2 giving a line feed.
            const char* found = e != 0 ? strchr(escapes, e) : nullptr;
            if (found == nullptr) {
                error = e == 0 ? "missing closing quotation mark"
                               : std::string("unknown escape \\") + e +
                                     " (known: \\\" \\\\ \\n \\r \\t)";
                return false;
            }
            out.push_back(values[found - escapes]);
        }
        error = "missing closing quotation mark";
        return false;
    }
    // Takes only the letters a to z, so "Codepage" yields an empty word and "code_page" a cut one,
    // both of which parseLine rejects.
    std::string word() {
        skipBlanks();
        const size_t start = pos;
        while (pos < line.size() && line[pos] >= 'a' && line[pos] <= 'z') pos++;
        return line.substr(start, pos - start);
    }
    // The text from here up to `end` (not taken) or the line's end.
    std::string upTo(char end) {
        // Does not skip blanks, so blanks right after an opening bracket stay in the result.
        const size_t start = pos;
        while (pos < line.size() && line[pos] != end) pos++;
        return line.substr(start, pos - start);
    }
    // The rest up to a comment, without blanks at either end.
    std::string value() {
        skipBlanks();
        // A value can never contain '#', which always starts its comment; pos moves to the end, so
        // atEnd holds afterwards.
        size_t end = line.find('#', pos);
        if (end == std::string::npos) end = line.size();
        while (end > pos && isBlank(line[end - 1])) end--;
        const std::string v = line.substr(pos, end - pos);
        pos = line.size();
        return v;
    }

private:
    const std::string& line;
    size_t pos = 0;
};

// A decimal number of 1 to 5 digits and nothing else.
bool parseNumber(const std::string& text, uint32_t& out) {
    // Five digits at most keep the value below 100000, so it cannot overflow; signs and blanks are
    // rejected, and "1252" gives 1252.
    if (text.empty() || text.size() > 5) return false;
    uint32_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<uint32_t>(c - '0');
    }
    out = v;
    return true;
}

bool isControl(char16_t c) {
    // The C0 controls other than tab, line feed and carriage return, then DEL and the C1 range
    // 0x80 to 0x9F.
    return (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || (c >= 0x7F && c <= 0x9F);
}

class Parser {
public:
    Parser(const std::string& name, const StubTexts& texts, Translation& result)
        : fileName(name), stub(texts), out(result) {}

    bool parseLine(const std::string& text, int number) {
        line = number;
        LineReader r(text);
        if (r.atEnd()) return true;
        const char first = r.peek();
        // The first non-blank character picks the kind of line: a section, a quoted entry, or a
        // name = value setting.
        if (first == '[') return section(r);
        if (first == '"') return entry(r);
        const std::string name = r.word();
        if (name.empty() || !r.take('=')) {
            return fail("expected \"source\" = \"translation\", [section] or name = value");
        }
        const std::string value = r.value();
        // codepage and layout apply to the whole file, so they are accepted only before the first
        // section; scale is checked in setScale.
        if (name == "codepage" || name == "layout") {
            if (inSection) return fail(name + " belongs before the first section");
            return name == "codepage" ? setCodePage(value) : setLayout(value);
        }
        if (name == "scale") return setScale(value);
        return fail("unknown setting " + name + " (known: codepage, layout, scale)");
    }

    bool finish() {
        // A reading whose key an earlier reading took is dropped as well, since taken grows as
        // readings are added.
        if (out.codePage != 0) {
            // A key taken already stays with its first text: where two sources read the
            // same, the installer could not tell them apart anyway.
            std::set<std::string> taken;
            for (const Translation::Entry& e : out.entries) taken.insert(e.key);
            for (const Translation::Entry& e : otherReadings) {
                if (taken.insert(e.key).second) out.entries.push_back(e);
            }
            return true;
        }
        line = 1;
        return fail(
            "no codepage line: give the ANSI code page of the systems the installer "
            "is for, codepage = 1252 for example");
    }

    std::string error;

private:
    bool fail(const std::string& message) {
        error = fileName + ":" + std::to_string(line) + ": " + message;
        return false;
    }

    bool section(LineReader& r) {
        // Cannot fail, since parseLine saw '[' first.
        r.take('[');
        const std::string name = r.upTo(']');
        // "[ strings ]" fails because the blanks belong to the name; a comment may follow the
        // closing bracket.
        if (!r.take(']') || name.empty() || name.find_first_of(" \t") != std::string::npos ||
            !r.atEnd()) {
            return fail("a section is [strings] or [TEMPLATE], alone on its line");
        }
        if (out.codePage == 0) return fail("codepage = ... belongs before the first section");
        inSection = true;
        if (name == "strings") {
            dialog = nullptr;
            return true;
        }
        // Any other name must be a dialog template read from the stub, and the message lists all
        // of them.
        dialog = stub.findDialog(name);
        if (dialog == nullptr) {
            std::string known;
            for (const StubTexts::Dialog& d : stub.dialogs) known += " " + d.name;
            return fail("[" + name + "] is neither [strings] nor a dialog template of the stub " +
                        "(its templates:" + known + ")");
        }
        return true;
    }

    bool entry(LineReader& r) {
        std::string source, translation, why;
        // Syntax is checked before context, so a malformed line reports its syntax even outside a
        // section.
        if (!r.quoted(source, why)) return fail(why);
        if (!r.take('=')) return fail("expected = after the source text");
        if (!r.quoted(translation, why)) return fail(why);
        if (!r.atEnd()) return fail("unexpected text after the translation");
        if (!inSection) return fail("a text before the first section ([strings] or [TEMPLATE])");
        std::u16string source16, translation16;
        if (!utf16FromUtf8(source, source16) || !utf16FromUtf8(translation, translation16)) {
            return fail("the line is not UTF-8");
        }
        // Named, not shown: the character itself would garble the message.
        for (const std::u16string* t : {&source16, &translation16}) {
            for (char16_t c : *t) {
                if (isControl(c)) {
                    return fail("control character " + charName(c) + " in the " +
                                (t == &source16 ? "source" : "translation") +
                                " (only \\n \\r \\t are allowed)");
                }
            }
        }
        // The source must equal a text of the current section exactly: any string-table text in
        // [strings], or one of the template's texts in a dialog section. Stub texts are never
        // empty, so an empty source fails here.
        if (!isStubText(source16)) {
            return fail(quotedText(source) +
                        (dialog != nullptr ? " is not a text of the dialog template " + dialog->name
                                           : " is not a string-table text") +
                        " in the stub");
        }
        // Keys are made from the source as systems of the file's code page read it, not from its
        // UTF-8.
        const std::string sourceText = bestFitText(out.codePage, source16);
        std::string text;
        char32_t missing = 0;
        // The translation must convert exactly; missing receives the first character the code page
        // lacks.
        if (!exactText(out.codePage, translation16, text, missing)) {
            return fail(quotedText(translation) + ": code page " + std::to_string(out.codePage) +
                        " has no character " + charName(missing) + " (" + utf8FromChar(missing) +
                        ")");
        }
        // Only string-table texts are held to their source's format directives, compared in
        // code-page bytes.
        if (dialog == nullptr && !SameFormatDirectives(sourceText.c_str(), text.c_str())) {
            return fail("the translation " + quotedText(translation) +
                        " has other format directives than its source " + quotedText(source) +
                        ": the same %s, %d ... in the same order");
        }
        // The installer cuts the line to its buffer before it looks for the closing
        // quotation mark: a text with one inside must leave room for the closing one.
        const bool quoteInside = text.find('"') != std::string::npos;
        // Sizes count code-page bytes, not UTF-8: "é" is two bytes in the file but one in code
        // page 1252. With a quotation mark inside, a string-table text may have 254 bytes and a
        // dialog text 1022.
        const size_t limit =
            (dialog == nullptr ? kStringTextLimit : kDialogTextLimit) - (quoteInside ? 1 : 0);
        if (text.size() > limit) {
            return fail(quotedText(translation) + " is " + std::to_string(text.size()) +
                        " bytes; the installer keeps " + std::to_string(limit) + " of " +
                        (dialog == nullptr ? "a string-table text" : "a dialog text") +
                        (quoteInside ? " with a quotation mark inside" : ""));
        }
        // String-table keys take the prefix 's' and no extra part; dialog keys take '$' and the
        // template's name, so one text in two dialogs gets two keys.
        const char* extra = dialog == nullptr ? nullptr : dialog->name.c_str();
        const char prefix = dialog == nullptr ? 's' : '$';
        char key[9];
        textKey(key, prefix, extra, sourceText.c_str());
        // add fails on a key already made in the file's own code page.
        if (!add(key, text, source16)) return false;
        // One installer serves systems of every code page, and each reads the source in its
        // own: the same translation under each reading. These keys follow all the keys of
        // the translation's own code page, so that on its systems those are found first.
        for (uint32_t cp : kAnsiCodePages) {
            const std::string reading = bestFitText(cp, source16);
            // Source texts are never empty, so an empty reading can only mean the conversion
            // failed.
            if (cp == out.codePage || reading.empty()) continue;  // empty: no converter
            textKey(key, prefix, extra, reading.c_str());
            // These bypass add; duplicates among them or with the file's keys are dropped in
            // finish.
            otherReadings.push_back(Translation::Entry{key, text});
        }
        return true;
    }

    bool isStubText(const std::u16string& source) const {
        if (dialog != nullptr) {
            for (const std::u16string& t : dialog->texts) {
                if (t == source) return true;
            }
            return false;
        }
        for (const auto& s : stub.strings) {
            if (s.second == source) return true;
        }
        return false;
    }

    bool setCodePage(const std::string& value) {
        uint32_t cp = 0;
        if (!parseNumber(value, cp) || !isAnsiCodePage(cp)) {
            return fail("codepage " + value +
                        " is not an ANSI code page of Windows (874, 932, 936, 949, 950, "
                        "1250 ... 1258)");
        }
        // Converting "A" is a probe: a code page this system cannot convert to does not give back
        // "A".
        if (bestFitText(cp, u"A") != "A") {
            return fail("code page " + value + " cannot be converted to on this system");
        }
        out.codePage = cp;
        return true;
    }

    bool setLayout(const std::string& value) {
        // Exactly rtl or ltr, in lower case.
        if (value != "rtl" && value != "ltr") return fail("layout is rtl or ltr");
        out.rightToLeft = value == "rtl";
        return true;
    }

    // W*H: the dialog's client area in percent, which the installer scales it to.
    bool setScale(const std::string& value) {
        if (!inSection || dialog == nullptr) return fail("scale belongs in a dialog's section");
        // "120*110" splits at the star into 120 and 110; blanks around the star fail parseNumber,
        // and 0 or more than 1000 is rejected.
        const size_t star = value.find('*');
        uint32_t width = 0, height = 0;
        if (star == std::string::npos || !parseNumber(value.substr(0, star), width) ||
            !parseNumber(value.substr(star + 1), height) || width == 0 || height == 0 ||
            width > kScaleLimit || height > kScaleLimit) {
            return fail("scale is WIDTH*HEIGHT in percent, 1 to " + std::to_string(kScaleLimit) +
                        " each, 120*110 for example");
        }
        char key[9];
        // Keyed by the dialog's name with an empty source text; the value is "W*H", and "scale" is
        // recorded as its source, so a second scale line in the section is reported as given
        // twice.
        textKey(key, '$', dialog->name.c_str(), "");
        return add(key, std::to_string(width) + "*" + std::to_string(height), u"scale");
    }

    // One entry per key: the installer would use only the first.
    bool add(const std::string& key, const std::string& text, const std::u16string& source) {
        // The same source again is a repeated line; a different source with the same key is
        // reported as reading the same in the code page.
        const auto found = keys.find(key);
        if (found != keys.end()) {
            if (found->second.source == source) {
                return fail(quotedText(utf8FromUtf16(source)) + " is given twice in this section " +
                            "(first on line " + std::to_string(found->second.line) + ")");
            }
            return fail(quotedText(utf8FromUtf16(source)) + " and " +
                        quotedText(utf8FromUtf16(found->second.source)) + " (line " +
                        std::to_string(found->second.line) + ") read the same in code page " +
                        std::to_string(out.codePage) + ": give one of them only");
        }
        keys[key] = Seen{line, source};
        out.entries.push_back(Translation::Entry{key, text});
        return true;
    }

    // References: the file name and stub texts passed in must outlive the Parser.
    const std::string& fileName;
    const StubTexts& stub;
    Translation& out;
    int line = 0;
    bool inSection = false;
    const StubTexts::Dialog* dialog = nullptr;  // null in [strings]
    struct Seen {
        int line;
        std::u16string source;
    };
    std::map<std::string, Seen> keys;  // the keys given so far, in the file's code page
    std::vector<Translation::Entry> otherReadings;  // the keys of other code pages' readings
};

// Each text stands on both sides, so a template left as it is translates every text into itself.
void addTemplateSection(std::string& out, const std::string& name,
                        const std::vector<std::u16string>& texts) {
    out += "\n[" + name + "]\n";
    for (const std::u16string& t : texts) {
        const std::string q = quotedText(utf8FromUtf16(t));
        out += q + " = " + q + "\n";
    }
}

}  // namespace

bool Translation::parse(const std::string& fileName, const std::string& text, const StubTexts& stub,
                        std::string& error) {
    // Parsing fills a fresh Translation, copied into this object only when every line and finish
    // succeed; on failure this object is unchanged.
    Translation parsed;
    Parser parser(fileName, stub, parsed);
    size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;  // a byte-order mark
    for (int number = 1; start <= text.size(); number++) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        // A carriage return before the line feed is dropped, so CRLF files read like LF files.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!parser.parseLine(line, number)) {
            error = parser.error;
            return false;
        }
        start = end + 1;
    }
    if (!parser.finish()) {
        error = parser.error;
        return false;
    }
    *this = parsed;
    return true;
}

std::string Translation::block() const {
    // Lines end in CR LF; the NUL appended at the end counts toward the block's size limit.
    std::string out = "***messages**\r\n";
    if (rightToLeft) {
        char key[9];
        // Right-to-left is one more entry, keyed from "LTR" under '$', whose text is "RTL"; it
        // comes before every other entry.
        textKey(key, '$', "LTR", "LTR");
        out += std::string(key) + "=\"RTL\"\r\n";
    }
    // Texts are escaped again, so quotation marks and line breaks inside them do not end their
    // line.
    for (const Entry& e : entries) out += e.key + "=\"" + escapeText(e.text) + "\"\r\n";
    out.push_back('\0');
    return out;
}

std::string translationTemplate(const StubTexts& stub) {
    std::vector<std::u16string> strings;
    // The map yields texts by ascending number; a text under several numbers is written once.
    for (const auto& s : stub.strings) {
        bool seen = false;
        for (const std::u16string& t : strings) seen = seen || t == s.second;
        if (!seen) strings.push_back(s.second);
    }
    // When no code page holds every text, the first one, 1252, is used.
    uint32_t codePage = kAnsiCodePages[0];
    for (uint32_t cp : kAnsiCodePages) {
        bool all = true;
        std::string narrow;
        char32_t missing;
        // all short-circuits, so a code page's checks stop at the first text it lacks.
        for (const std::u16string& t : strings) all = all && exactText(cp, t, narrow, missing);
        for (const StubTexts::Dialog& d : stub.dialogs) {
            for (const std::u16string& t : d.texts) all = all && exactText(cp, t, narrow, missing);
        }
        if (all) {
            codePage = cp;
            break;
        }
    }
    std::string out =
        "# The installer's texts, each beside its translation: replace the texts on the right,\n"
        "# set codepage to the ANSI code page of the systems the installer is for, and pack\n"
        "# with: kivpack create --sfx STUB --messages FILE ... Lines left out stay untranslated.\n"
        "# Escapes: \\\" \\\\ \\n \\r \\t. Before the first section, layout = rtl mirrors every\n"
        "# dialog; in a dialog's section, scale = 120*110 sizes it in percent (width*height).\n"
        "codepage = " +
        std::to_string(codePage) + "\n";
    addTemplateSection(out, "strings", strings);
    for (const StubTexts::Dialog& d : stub.dialogs) addTemplateSection(out, d.name, d.texts);
    return out;
}

bool makeMessagesBlock(const std::string& fileName, const std::string& text,
                       const std::vector<uint8_t>& stub, std::string& block, std::string& error) {
    StubTexts texts;
    if (!readStubTexts(stub, texts, error)) {
        // Stub-reading errors get a prefix; parse errors already carry FILE:LINE and pass through
        // unchanged.
        error = "the stub's texts cannot be read: " + error;
        return false;
    }
    Translation translation;
    if (!translation.parse(fileName, text, texts, error)) return false;
    const std::string made = translation.block();
    // The block starts where the stub ends, so the stub's size is the block's offset; a stub of
    // exactly kMessagesLastStart bytes still passes.
    if (stub.size() > kMessagesLastStart) {
        error = "the stub is " + std::to_string(stub.size()) +
                " bytes: the installer looks for a messages block only in the first " +
                std::to_string(kMessagesLastStart) + " bytes of its file";
        return false;
    }
    // The size includes the terminating NUL.
    if (made.size() > kMessagesBlockLimit) {
        error = "the messages block of " + fileName + " is " + std::to_string(made.size()) +
                " bytes: the installer reads at most " + std::to_string(kMessagesBlockLimit);
        return false;
    }
    block = made;
    return true;
}
