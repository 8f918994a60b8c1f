// Conversions between UTF-8, UTF-16 and the Windows code pages.
#include "tools/kivpack/support/code_page_text.h"

#include <stdlib.h>

#include "base/os.h"

bool isAnsiCodePage(uint32_t codePage) {
    return codePage == 874 || (codePage >= 1250 && codePage <= 1258) || codePage == 932 ||
           codePage == 936 || codePage == 949 || codePage == 950;
}

// The first-character test refuses an empty text, a sign and leading blanks, which strtoul would
// accept. A byte after the digits fails through end. An overflowing number, which strtoul returns
// as its maximum, fails the 0xFFFF bound.
bool parseCodePage(const char* text, uint32_t& codePage) {
    char* end;
    const unsigned long n = strtoul(text, &end, 10);
    if (*text < '0' || *text > '9' || *end != 0 || n > 0xFFFF) return false;
    if (!isAnsiCodePage(static_cast<uint32_t>(n))) return false;
    // codePage is written only on success, so a refused argument leaves the caller's earlier
    // value, such as kDefaultArchiveCodePage, in place.
    codePage = static_cast<uint32_t>(n);
    return true;
}

// Code pages the switch does not name, 1252 among them, fall to 850, as does any number outside
// the ANSI list. 874, 1258 and the four double-byte pages map to themselves.
uint32_t oemCodePageFor(uint32_t ansiCodePage) {
    switch (ansiCodePage) {
        case 1250:
            return 852;
        case 1251:
            return 866;
        case 1253:
            return 737;
        case 1254:
            return 857;
        case 1255:
            return 862;
        case 1256:
            return 720;
        case 1257:
            return 775;
        case 874:
        case 932:
        case 936:
        case 949:
        case 950:
        case 1258:
            return ansiCodePage;
        default:
            return 850;
    }
}

std::string utf8FromCodePage(uint32_t codePage, const std::string& text) {
    if (text.empty()) return std::string();
    // At most one UTF-16 unit a byte.
    std::u16string wide(text.size(), u'\0');
    // A positive result is the count of UTF-16 units written. Zero or less sends the text to the
    // byte-by-byte fallback below.
    const int n = os::MultiByteToWide(codePage, text.data(), static_cast<int>(text.size()),
                                      &wide[0], static_cast<int>(wide.size()));
    if (n > 0) {
        wide.resize(static_cast<size_t>(n));
        return utf8FromUtf16(wide);
    }
    // A byte the code page lacks fails the whole text: keep the plain ASCII around it.
    std::string out;
    // Each byte of 0x80 or above becomes its own U+FFFD, so a double-byte character comes out as
    // two replacement characters.
    for (char c : text) {
        if (static_cast<uint8_t>(c) < 0x80) {
            out.push_back(c);
        } else {
            out += "\xEF\xBF\xBD";
        }
    }
    return out;
}

bool utf16FromUtf8(const std::string& utf8, std::u16string& out) {
    std::u16string wide;
    const size_t size = utf8.size();
    for (size_t i = 0; i < size;) {
        const uint8_t lead = static_cast<uint8_t>(utf8[i]);
        int extra = 0;
        char32_t c = lead;
        char32_t least = 0;
        // The lead byte picks the length and the smallest code point that length may carry. 0xC0,
        // 0xC1, 0xF5 to 0xFF and stray continuation bytes 0x80 to 0xBF all reach the false below.
        if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3;
            c = lead & 0x07;
            least = 0x10000;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2;
            c = lead & 0x0F;
            least = 0x800;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1;
            c = lead & 0x1F;
            least = 0x80;
        } else if (lead >= 0x80) {
            return false;
        }
        // Fewer than extra bytes remain after the lead: the sequence is cut off at the end of the
        // text.
        if (static_cast<size_t>(extra) >= size - i) return false;
        for (int k = 1; k <= extra; k++) {
            const uint8_t next = static_cast<uint8_t>(utf8[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            c = (c << 6) | (next & 0x3F);
        }
        // Example: E2 82 AC builds 0x2, then 0x82, then 0x20AC, which is at least 0x800 and
        // passes. E0 80 80 builds 0, below its least of 0x800, and is refused as overlong.
        if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
        // Above U+FFFF a pair is written. U+1F600 leaves 0xF600, whose top ten bits 0x3D give D83D
        // and whose low ten bits 0x200 give DE00.
        if (c >= 0x10000) {
            wide.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            wide.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            wide.push_back(static_cast<char16_t>(c));
        }
        i += static_cast<size_t>(extra) + 1;
    }
    // out is set only after the whole text has decoded, so on false it keeps its old contents.
    out = wide;
    return true;
}

std::string utf8FromUtf16(const std::u16string& wide) {
    std::string out;
    for (size_t i = 0; i < wide.size(); i++) {
        char32_t c = wide[i];
        // A high surrogate joins only with a low one right after it: D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600, and ++i consumes the low unit.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 &&
            wide[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (wide[++i] - 0xDC00);
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;  // a lone surrogate
        }
        // UTF-8 lengths: one byte below 0x80, two below 0x800, three below 0x10000, four above.
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

std::string bestFitText(uint32_t codePage, const std::u16string& wide) {
    if (wide.empty()) return std::string();
    // At most two bytes a UTF-16 unit in the code pages allowed.
    std::string out(wide.size() * 2, '\0');
    const int n = os::WideToMultiByte(codePage, wide.data(), static_cast<int>(wide.size()), &out[0],
                                      static_cast<int>(out.size()));
    // A failed conversion gives an empty text, the same as an empty input gives.
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
}

bool exactText(uint32_t codePage, const std::u16string& wide, std::string& out, char32_t& missing) {
    // Character by character, so that the first one the code page lacks can be named: it
    // is one that does not read back as itself.
    std::string text;
    for (size_t i = 0; i < wide.size(); i++) {
        // A high surrogate takes the unit after it along, so a pair is converted and compared as
        // one character.
        const size_t units = (wide[i] >= 0xD800 && wide[i] < 0xDC00 && i + 1 < wide.size()) ? 2 : 1;
        const std::u16string one = wide.substr(i, units);
        const std::string narrow = bestFitText(codePage, one);
        char16_t back[4];
        const int n = narrow.empty()
                          ? 0
                          : os::MultiByteToWide(codePage, narrow.data(),
                                                static_cast<int>(narrow.size()), back, 4);
        // A best-fit or default character reads back as something else and so counts as missing.
        // So does a character that converts to nothing.
        if (n <= 0 || std::u16string(back, static_cast<size_t>(n)) != one) {
            missing = units == 2 ? 0x10000 + ((wide[i] - 0xD800) << 10) + (wide[i + 1] - 0xDC00)
                                 : wide[i];
            return false;
        }
        text += narrow;
        i += units - 1;
    }
    // On false, out is untouched and missing holds the code point. An empty input gives true and
    // an empty out.
    out = text;
    return true;
}

const char* shortEscape(char c) {
    switch (c) {
        case '"':
            return "\\\"";
        case '\\':
            return "\\\\";
        case '\n':
            return "\\n";
        case '\r':
            return "\\r";
        case '\t':
            return "\\t";
        default:
            return nullptr;
    }
}

std::string escapeText(const std::string& text) {
    std::string out;
    for (char c : text) {
        // Only the five bytes of shortEscape change. Other control bytes and bytes of 0x80 and
        // above pass through as they are, so a quotation mark then a newline become backslash,
        // quotation mark, backslash, n.
        if (const char* escape = shortEscape(c)) {
            out += escape;
        } else {
            out.push_back(c);
        }
    }
    return out;
}
