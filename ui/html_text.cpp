// HTML detection, the plain-to-HTML and HTML-to-plain renderings, the browser's document.
#include "ui/html_text.h"

#include <string.h>

#include "base/memory.h"
#include "base/os.h"

namespace {

// TextToHtml puts this in front of its result, and assembleDocument shifts charsetAt by its
// length.
constexpr char kStyle[] = "<style>body{font-family:\"Arial\";font-size:12;}</style>";
constexpr char kHead[] = "<head><meta http-equiv=\"content-type\" content=\"text/html; charset=";
// Kept apart from kHead so that charsetAt can mark the first byte of the charset value.
constexpr char kCharset[] = "utf-8\"></head>";
constexpr int kUtf8CodePage = 65001;

// Only ASCII letters are folded, so ANSI bytes above 127 compare as they are.
char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Whether `text` begins with `prefix` (lower case ASCII), letters in any case.
bool startsWithNoCase(const char* text, const char* prefix) {
    // The loop ends at the end of prefix. A shorter text fails at its terminator, which matches no
    // letter of the prefix.
    for (; *prefix; text++, prefix++) {
        if (lowerAscii(*text) != *prefix) return false;
    }
    return true;
}

// out must already have room for the text; the callers size it with htmlCapacity.
void Append(char* out, size_t& at, const char* text) {
    const size_t n = strlen(text);
    memcpy(out + at, text, n);
    at += n;
}

}  // namespace

bool HasClosingTag(const char* text) {
    for (const char* p = text; *p; p++) {
        if (p[0] != '<' || p[1] != '/') continue;
        // Example: in "</p>" the '>' is found at offset 3. The search also stops at the text's
        // end.
        for (int offset = 2; offset <= 19 && p[offset] != 0; offset++) {
            if (p[offset] == '>') return true;
        }
    }
    return false;
}

void TextToHtml(char* text) {
    const size_t length = strlen(text);
    char* work = static_cast<char*>(MemAlloc(htmlCapacity(length)));
    if (work == nullptr) return;
    size_t at = 0;
    Append(work, at, kStyle);
    for (size_t i = 0; i < length;) {
        // "a\r\n\r\n\r\nb" has three pairs and gives "a<br><br>b": one break fewer than there are
        // pairs, and the pairs themselves are dropped. A single CR-LF stays as it is.
        if (strncmp(text + i, "\r\n\r\n", 4) == 0) {
            size_t pairs = 0;
            while (text[i] == '\r' && text[i + 1] == '\n') {
                pairs++;
                i += 2;
            }
            for (size_t k = 1; k < pairs; k++) Append(work, at, "<br>");
        } else if (text[i] == ' ' && i > 0 && text[i - 1] == ' ') {
            Append(work, at, "&nbsp;");
            i++;
        } else {
            work[at++] = text[i++];
        }
    }
    work[at] = 0;
    // The result is copied back over the input, whose buffer the caller sized with htmlCapacity.
    memcpy(text, work, at + 1);
    MemFree(work);
}

char* HtmlToPlain(const char* text) {
    // This is decided once for the whole text. Line ends and entities are handled as HTML only
    // when the text has a closing tag.
    const bool isHtml = HasClosingTag(text);
    const size_t length = strlen(text);
    char* out = static_cast<char*>(MemAlloc(length + 1));
    if (out == nullptr) return nullptr;
    size_t at = 0;
    const auto afterSpace = [&]() { return at > 0 && out[at - 1] == ' '; };
    const char* p = text;
    while (*p) {
        for (; *p && *p != '<'; p++) {
            if (isHtml && (*p == '\r' || *p == '\n')) {
                // In HTML a line end counts as a space, merged with a space just before it.
                if (!afterSpace()) out[at++] = ' ';
                continue;
            }
            if (isHtml && *p == '&') {
                const char* semicolon = nullptr;
                // An entity must end at a ';' within the next 19 characters. p is left on the ';'
                // for the loop's increment, so "a&amp;b" gives "ab". An '&' with no such ';' is
                // copied.
                for (int i = 1; i < 20 && p[i] != 0; i++) {
                    if (p[i] == ';') {
                        semicolon = p + i;
                        break;
                    }
                }
                if (semicolon != nullptr) {
                    p = semicolon;
                    continue;
                }
            }
            if (*p == ' ' && afterSpace()) continue;
            out[at++] = *p;
        }
        if (*p == 0) break;
        // Line ends never make the text longer: "</p>" gives four, "<br>" two.
        if (startsWithNoCase(p, "</p>")) {
            memcpy(out + at, "\r\n\r\n", 4);
            at += 4;
        } else if (startsWithNoCase(p, "<br>")) {
            memcpy(out + at, "\r\n", 2);
            at += 2;
        }
        // A style element is skipped through its eight-character closing tag. Without a closing
        // tag, the rest of the text is dropped.
        if (startsWithNoCase(p, "<style>")) {
            const char* end = p;
            for (; *end && !startsWithNoCase(end, "</style>"); end++) {
            }
            p = *end ? end + 8 : end;
        } else {
            // Every other tag, including the "</p>" and "<br>" just handled, is skipped through
            // its '>'.
            for (; *p && *p != '>'; p++) {
            }
            if (*p) p++;
        }
    }
    out[at] = 0;
    return out;
}

size_t assembleDocument(const char* text, bool utf8, char* out) {
    const size_t capacity = htmlCapacity(strlen(text));
    size_t at = 0;
    Append(out, at, "<html>");
    size_t charsetAt = 0;
    if (utf8) {
        Append(out, at, kHead);
        charsetAt = at;
        Append(out, at, kCharset);
    }
    const char* start = text;
    while (*start == ' ') start++;
    // Example: " <HTML>x</HTML>" gives "<html>" followed by "x</HTML>". The text's own opening tag
    // is replaced, and its closing tag is kept.
    if (startsWithNoCase(start, "<html>")) {
        Append(out, at, start + 6);
    } else {
        Append(out, at, text);
        Append(out, at, "</html>");
    }
    out[at] = 0;
    // The test uses text, not out, because out may end in the "</html>" added above, which would
    // count as a closing tag.
    if (!HasClosingTag(text)) {
        TextToHtml(out);
        at = strlen(out);
        // TextToHtml put kStyle in front of the whole document, so the charset value moved by
        // kStyle's length.
        charsetAt += sizeof kStyle - 1;
    }
    if (!utf8) return at;

    // ANSI to UTF-16 to UTF-8, behind the byte-order mark; the UTF-8 form goes over the
    // ANSI one only when both conversions succeed and it fits.
    bool converted = false;
    // One more unit than the ANSI bytes, since each ANSI byte gives at most one UTF-16 unit.
    const int units = static_cast<int>(at) + 1;
    char16_t* wide = static_cast<char16_t*>(MemAlloc(static_cast<size_t>(units) * 2));
    char* bytes = static_cast<char*>(MemAlloc(capacity));
    if (wide != nullptr && bytes != nullptr) {
        const int n =
            os::MultiByteToWide(os::AnsiCodePage(), out, static_cast<int>(at), wide, units);
        // The UTF-8 bytes start after 3 bytes kept for the mark and get capacity - 4 bytes. That
        // leaves 3 + (capacity - 4) + 1 = capacity with the terminator, the same room out has.
        const int m = n > 0 ? os::WideToMultiByte(kUtf8CodePage, wide, n, bytes + 3,
                                                  static_cast<int>(capacity) - 4)
                            : 0;
        if (m > 0) {
            memcpy(out, "\xEF\xBB\xBF", 3);
            memcpy(out + 3, bytes + 3, static_cast<size_t>(m));
            at = static_cast<size_t>(m) + 3;
            out[at] = 0;
            converted = true;
        }
    }
    MemFree(wide);
    MemFree(bytes);
    // Overwrites the first byte of the charset value. charsetAt is 0 only without utf8, and that
    // path has already returned.
    if (!converted) out[charsetAt] = '_';
    return at;
}
