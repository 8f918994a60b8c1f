// Code-page handling on top of the platform's conversions.
#include "base/charset.h"

#include "base/os.h"
#include "base/strings.h"

// Until InitLeadBytes fills it, the zeroed table marks no lead bytes, so every byte reads as one
// character.
LeadByteTable gLeadBytes;

void InitLeadBytes() {
    const uint32_t cp = os::AnsiCodePage();
    gLeadBytes.isDoubleByteCodePage = os::MaxCharSize(cp) > 1;
    // Asks the code page once per byte value, so IsLeadByte becomes a table lookup.
    for (int b = 0; b < 256; b++)
        gLeadBytes.isLead[b] = os::IsLeadByte(cp, static_cast<uint8_t>(b));
}

const char* FindCharMb(const char* text, char c) {
    // Steps with NextChar, so a second byte of a double-byte character that equals c is never
    // matched.
    for (const char* p = text; *p != 0; p = NextChar(p)) {
        if (*p == c) return p;
    }
    return nullptr;
}

const char* FindLastCharMb(const char* text, char c) {
    const char* found = nullptr;
    // Scans to the end and keeps the last match; nullptr when there is none.
    for (const char* p = text; *p != 0; p = NextChar(p)) {
        if (*p == c) found = p;
    }
    return found;
}

char UpperChar(char c) { return os::UpperChar(c); }

namespace {
// Goes through one UTF-16 unit; if either step does not give exactly one unit or byte, c comes
// back unchanged.
char ConvertChar(char c, uint32_t from, uint32_t to) {
    char16_t w;
    if (os::MultiByteToWide(from, &c, 1, &w, 1) != 1) return c;
    char out[4];
    if (os::WideToMultiByte(to, &w, 1, out, sizeof out) != 1) return c;
    return out[0];
}
}  // namespace

char OemUpperChar(char c) {
    // Uppercasing follows the ANSI page's rules, so the character goes to ANSI and back to OEM.
    const char ansi = ConvertChar(c, os::OemCodePage(), os::AnsiCodePage());
    return ConvertChar(UpperChar(ansi), os::AnsiCodePage(), os::OemCodePage());
}

void OemToAnsi(const char* src, char* dst) {
    char16_t wide[1024];
    char out[1024];
    // At most 1023 units, which leaves room for the terminator in out.
    const int n = os::MultiByteToWide(os::OemCodePage(), src, -1, wide, 1023);
    int m = 0;
    if (n > 0) m = os::WideToMultiByte(os::AnsiCodePage(), wide, n, out, 1023);
    // A failed conversion of a non-empty name copies it unchanged; an empty src falls through and
    // writes an empty string.
    if (m <= 0 && src[0] != 0) {
        if (src != dst) CopyString(dst, src);
        return;
    }
    out[m] = 0;
    CopyString(dst, out);
}

const char* OemToAnsiShared(const char* src) {
    // One buffer for all callers: each call overwrites the text the previous one returned.
    static char shared[1024];
    OemToAnsi(src, shared);
    return shared;
}

int ToNarrow(const char16_t* wide, char* out, int capacity) {
    if (capacity <= 0) return 0;
    // The platform converters return 0 for empty input, which would read as failure, so the lone
    // terminator is written here.
    if (wide[0] == 0) {
        out[0] = 0;
        return 1;
    }
    // capacity - 1 keeps a slot for the terminator: "abc" with capacity 4 gives n = 3 and returns
    // 4.
    const int n = os::WideToMultiByte(os::AnsiCodePage(), wide, -1, out, capacity - 1);
    if (n <= 0) {
        out[0] = 0;
        return 0;
    }
    out[n] = 0;
    return n + 1;
}

int ToWide(const char* narrow, char16_t* out, int capacity) {
    if (capacity <= 0) return 0;
    if (narrow[0] == 0) {
        out[0] = 0;
        return 1;
    }
    const int n = os::MultiByteToWide(os::AnsiCodePage(), narrow, -1, out, capacity - 1);
    if (n <= 0) {
        out[0] = 0;
        return 0;
    }
    out[n] = 0;
    return n + 1;
}

void WideFromLE16(const uint8_t* bytes, char16_t* out, int n) {
    for (int i = 0; i < n; i++) {
        // Low byte first, one byte at a time, so the input needs no alignment.
        out[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
        // Without a zero in the first n values, out gets no terminator.
        if (out[i] == 0) return;
    }
}

bool IsPlainAscii(const char* text) {
    for (; *text; text++) {
        const uint8_t c = static_cast<uint8_t>(*text);
        // Only bytes 32 to 127 pass; an empty string counts as plain.
        if (c < 32 || c > 127) return false;
    }
    return true;
}

bool IsPlainAscii(const char16_t* text) {
    for (; *text; text++) {
        if (*text < 32 || *text > 127) return false;
    }
    return true;
}

const char16_t* EmptyIfNull(const char16_t* wide) { return wide ? wide : u""; }
