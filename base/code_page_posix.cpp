// Code pages through iconv: the ANSI and OEM pages of the simulated system, conversions
// with the system's best fit, and the case rules of the ANSI page.
#include <errno.h>
#include <iconv.h>
#include <locale.h>
#include <stdio.h>
#include <string.h>
#include <wctype.h>

#include "base/os.h"
#include "base/os_posix.h"
#include "base/os_posix_internal.h"

using namespace os::posix_internal;

namespace {

uint32_t gAnsiCodePage = 1252;
uint32_t gOemCodePage = 850;

// Conversion descriptors stay open: opening one loads the code page's module, and
// closing the last one unloads it again, which costs more than most conversions.
iconv_t openConverter(const char* from, const char* to) {
    struct Entry {
        char from[32];
        char to[40];
        iconv_t cd;
    };
    constexpr int kSlots = 16;
    static Entry cache[kSlots];
    static int used = 0;
    static int nextToReplace = 0;
    for (int i = 0; i < used; i++) {
        if (strcmp(cache[i].from, from) == 0 && strcmp(cache[i].to, to) == 0) {
            iconv(cache[i].cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
            return cache[i].cd;
        }
    }
    if (strlen(from) >= sizeof cache[0].from || strlen(to) >= sizeof cache[0].to) {
        return (iconv_t)-1;
    }
    iconv_t cd = iconv_open(to, from);
    if (cd == (iconv_t)-1) return cd;
    int slot = used;
    if (used == kSlots) {
        slot = nextToReplace;
        nextToReplace = (nextToReplace + 1) % kSlots;
        iconv_close(cache[slot].cd);
    } else {
        used++;
    }
    snprintf(cache[slot].from, sizeof cache[slot].from, "%s", from);
    snprintf(cache[slot].to, sizeof cache[slot].to, "%s", to);
    cache[slot].cd = cd;
    return cd;
}

// Whether the system has a best-fit form of `c` in the code page: its tables fit letters
// (dropping their accents) up to Latin Extended-A in the Central European, Cyrillic, Western,
// Greek and Turkish code pages, only those of Latin-1 in the Japanese, Chinese and Korean
// ones, and none in the others.
bool systemFitsLetter(uint32_t codePage, char16_t c, locale_t rules) {
    const char16_t last =
        (codePage >= 1250 && codePage <= 1254)                                       ? 0x17F
        : (codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950) ? 0xFF
                                                                                     : 0;
    return c >= 0xC0 && c <= last && iswalpha_l(static_cast<wint_t>(c), rules);
}

// The best-fit form of one character in the code page `name`, when the system has one and
// it is a single character there; -1 otherwise. iconv transliterates under a fixed locale,
// so that the user's does not matter.
long bestFitChar(uint32_t codePage, const char* name, char16_t c, char* out, size_t capacity) {
    static const locale_t rules = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (rules == static_cast<locale_t>(0) || !systemFitsLetter(codePage, c, rules)) return -1;
    char transliterating[48];
    snprintf(transliterating, sizeof transliterating, "%s//TRANSLIT", name);
    const locale_t previous = uselocale(rules);
    const long n = Convert("UTF-16LE", transliterating, &c, 2, out, capacity);
    uselocale(previous);
    if (n != 1 || out[0] == '?') return -1;
    return n;
}

}  // namespace

namespace os::posix_internal {

const char* IconvName(uint32_t codePage, char* buf, size_t size) {
    if (codePage == 65001) return "UTF-8";
    if (codePage == 932) return "CP932";
    if (codePage == 936) return "CP936";
    if (codePage == 949) return "CP949";
    if (codePage == 950) return "CP950";
    snprintf(buf, size, "CP%u", codePage);
    return buf;
}

// Converts with iconv; returns the output byte count or -1.
long Convert(const char* from, const char* to, const void* src, size_t srcBytes, void* dst,
             size_t dstBytes) {
    iconv_t cd = openConverter(from, to);
    if (cd == (iconv_t)-1) return -1;
    char* in = const_cast<char*>(static_cast<const char*>(src));
    char* out = static_cast<char*>(dst);
    size_t inLeft = srcBytes, outLeft = dstBytes;
    long result = -1;
    if (iconv(cd, &in, &inLeft, &out, &outLeft) != (size_t)-1 &&
        iconv(cd, nullptr, nullptr, &out, &outLeft) != (size_t)-1) {
        result = static_cast<long>(dstBytes - outLeft);
    }
    return result;
}

size_t WideLength(const char16_t* s) {
    size_t n = 0;
    while (s[n] != 0) n++;
    return n;
}

}  // namespace os::posix_internal

namespace os::posix {

void SetCodePages(uint32_t ansi, uint32_t oem) {
    gAnsiCodePage = ansi;
    gOemCodePage = oem;
}

}  // namespace os::posix

namespace os {

uint32_t AnsiCodePage() { return gAnsiCodePage; }
uint32_t OemCodePage() { return gOemCodePage; }

int MaxCharSize(uint32_t codePage) {
    switch (codePage) {
        case 932:
        case 936:
        case 949:
        case 950:
            return 2;
        case 65001:
            return 4;
        default:
            return 1;
    }
}

bool IsLeadByte(uint32_t codePage, uint8_t byte) {
    if (MaxCharSize(codePage) != 2 || byte < 0x80) return false;
    // A lead byte alone is an incomplete sequence; a single-byte character converts.
    char cp[16];
    iconv_t cd = openConverter(IconvName(codePage, cp, sizeof cp), "UTF-16LE");
    if (cd == (iconv_t)-1) return false;
    char in[1] = {static_cast<char>(byte)};
    char16_t outBuf[4];
    char* ip = in;
    char* op = reinterpret_cast<char*>(outBuf);
    size_t inLeft = 1, outLeft = sizeof outBuf;
    const size_t r = iconv(cd, &ip, &inLeft, &op, &outLeft);
    return r == (size_t)-1 && errno == EINVAL;
}

int MultiByteToWide(uint32_t codePage, const char* src, int srcLength, char16_t* dst,
                    int capacity) {
    if (srcLength < 0) srcLength = static_cast<int>(strlen(src));
    if (srcLength == 0 || capacity <= 0) return 0;
    char cp[16];
    const long n = Convert(IconvName(codePage, cp, sizeof cp), "UTF-16LE", src,
                           static_cast<size_t>(srcLength), dst, static_cast<size_t>(capacity) * 2);
    return n < 0 ? 0 : static_cast<int>(n / 2);
}

int WideToMultiByte(uint32_t codePage, const char16_t* src, int srcLength, char* dst,
                    int capacity) {
    if (srcLength < 0) srcLength = static_cast<int>(WideLength(src));
    if (srcLength == 0 || capacity <= 0) return 0;
    char cp[16];
    const char* name = IconvName(codePage, cp, sizeof cp);
    // Character by character, so that one the code page lacks takes its best-fit form (a
    // letter without its accent) or else the default character '?', as the system does.
    int written = 0;
    for (int i = 0; i < srcLength; i++) {
        int units = (src[i] >= 0xD800 && src[i] < 0xDC00 && i + 1 < srcLength) ? 2 : 1;
        char buf[8];
        long n =
            Convert("UTF-16LE", name, src + i, static_cast<size_t>(units) * 2, buf, sizeof buf);
        // iconv spells a letter that 1258 lacks as its base and a combining accent; the
        // system does not compose.
        if (codePage == 1258 && n > 1) n = -1;
        if (n <= 0 && units == 1) n = bestFitChar(codePage, name, src[i], buf, sizeof buf);
        if (n <= 0) {
            buf[0] = '?';
            n = 1;
        }
        if (written + n > capacity) return 0;
        memcpy(dst + written, buf, static_cast<size_t>(n));
        written += static_cast<int>(n);
        i += units - 1;
    }
    return written;
}

char UpperChar(char c) {
    const uint8_t b = static_cast<uint8_t>(c);
    if (b < 0x80) return (b >= 'a' && b <= 'z') ? static_cast<char>(b - 32) : c;
    char16_t w;
    if (MultiByteToWide(gAnsiCodePage, &c, 1, &w, 1) != 1) return c;
    char16_t u = w;
    if ((w >= 0xE0 && w <= 0xFE && w != 0xF7) || (w >= 0x3B1 && w <= 0x3C9 && w != 0x3C2) ||
        (w >= 0x430 && w <= 0x44F)) {
        u = static_cast<char16_t>(w - 0x20);
    } else if (w >= 0x450 && w <= 0x45F) {
        u = static_cast<char16_t>(w - 0x50);
    } else if (w == 0xFF) {
        u = 0x178;
    } else if (w >= 0x100 && w <= 0x17F) {
        // Latin Extended-A: pairs of upper and lower case, upper first except in
        // 0x139-0x148 and 0x179-0x17E, where the lower-case letter is the even one.
        const bool evenIsLower = (w >= 0x139 && w <= 0x148) || (w >= 0x179 && w <= 0x17E);
        if (w != 0x130 && w != 0x131 && w != 0x138 && w != 0x149 && w != 0x17F) {
            if (evenIsLower && (w % 2) == 0) u = static_cast<char16_t>(w - 1);
            if (!evenIsLower && (w % 2) == 1) u = static_cast<char16_t>(w - 1);
        }
    }
    if (u == w) return c;
    char out[4];
    if (WideToMultiByte(gAnsiCodePage, &u, 1, out, sizeof out) != 1) return c;
    return out[0];
}

int CompareNoCase(const char* a, int aLength, const char* b, int bLength) {
    if (aLength < 0) aLength = static_cast<int>(strlen(a));
    if (bLength < 0) bLength = static_cast<int>(strlen(b));
    const int n = aLength < bLength ? aLength : bLength;
    for (int i = 0; i < n; i++) {
        const uint8_t x = static_cast<uint8_t>(UpperChar(a[i]));
        const uint8_t y = static_cast<uint8_t>(UpperChar(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    if (aLength == bLength) return 0;
    return aLength < bLength ? -1 : 1;
}

}  // namespace os
