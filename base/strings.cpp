// String helpers; the library functions are avoided where the behaviour differs.
#include "base/strings.h"

#include <string.h>

#include "base/os.h"

size_t StringLength(const char* s) { return strlen(s); }

size_t WideLength(const char16_t* s) {
    size_t n = 0;
    while (s[n] != 0) n++;
    return n;
}

char* CopyString(char* dst, const char* src) {
    // `memmove` allows the copy to overlap the source, as when a name is shifted within its own
    // buffer.
    memmove(dst, src, strlen(src) + 1);
    return dst;
}

char16_t* WideCopy(char16_t* dst, const char16_t* src) {
    memmove(dst, src, (WideLength(src) + 1) * sizeof(char16_t));
    return dst;
}

char* CopyStringN(char* dst, const char* src, size_t n) {
    for (size_t i = 0; i < n; i++) {
        dst[i] = src[i];
        if (src[i] == 0) break;
    }
    return dst;
}

char16_t* WideCopyN(char16_t* dst, const char16_t* src, size_t n) {
    size_t i = 0;
    // The do-while copies the first unit before `n` is checked, so one unit is written even for
    // `n` 0.
    do {
        dst[i] = src[i];
        if (src[i] == 0) break;
        i++;
    } while (i < n);
    return dst;
}

void CopyBounded(char* dst, const char* src, size_t size) {
    // A zero size writes nothing, not even a terminator.
    if (size == 0) return;
    size_t n = strlen(src);
    if (n >= size) n = size - 1;
    memmove(dst, src, n);
    dst[n] = 0;
}

void WideCopyBounded(char16_t* dst, const char16_t* src, size_t size) {
    if (size == 0) return;
    size_t n = WideLength(src);
    if (n >= size) n = size - 1;
    memmove(dst, src, n * sizeof(char16_t));
    dst[n] = 0;
}

char* AppendString(char* dst, const char* src) {
    CopyString(dst + strlen(dst), src);
    return dst;
}

void AppendBounded(char* dst, const char* src, size_t size) {
    const size_t used = strlen(dst);
    // A buffer already full leaves `dst` as it is.
    if (used + 1 >= size) return;
    CopyBounded(dst + used, src, size - used);
}

void WideAppendBounded(char16_t* dst, const char16_t* src, size_t size) {
    const size_t used = WideLength(dst);
    if (used + 1 >= size) return;
    WideCopyBounded(dst + used, src, size - used);
}

// Only equality is reported; -1 says nothing about order.
int CompareExact(const char* a, const char* b) { return strcmp(a, b) == 0 ? 0 : -1; }
int CompareExactN(const char* a, const char* b, size_t n) { return strncmp(a, b, n) == 0 ? 0 : -1; }
int CompareBytes(const void* a, const void* b, size_t n) { return memcmp(a, b, n) == 0 ? 0 : -1; }

int WideCompareExact(const char16_t* a, const char16_t* b) {
    for (; *a == *b; a++, b++) {
        if (*a == 0) return 0;
    }
    return -1;
}

int CompareNoCase(const char* a, const char* b) { return os::CompareNoCase(a, -1, b, -1); }

int CompareNoCaseN(const char* a, const char* b, size_t n) {
    // The lengths stop at the terminator or at `n`, whichever comes first, so neither text is read
    // further.
    const size_t la = strnlen(a, n);
    const size_t lb = strnlen(b, n);
    return os::CompareNoCase(a, static_cast<int>(la), b, static_cast<int>(lb));
}

// Unlike `strchr`, searching for the terminator gives null.
const char* FindChar(const char* text, char c) { return c == 0 ? nullptr : strchr(text, c); }
const char* FindLastChar(const char* text, char c) { return c == 0 ? nullptr : strrchr(text, c); }

const char16_t* WideFindChar(const char16_t* text, char16_t c) {
    if (c == 0) return nullptr;
    for (; *text; text++) {
        if (*text == c) return text;
    }
    return nullptr;
}

void MoveBytes(void* dst, const void* src, size_t n) { memmove(dst, src, n); }

namespace {

struct Sink {
    char* out;
    size_t size;
    size_t pos;
    void put(char c) {
        // Every character is counted, but stored only while a place for the terminator remains, so
        // `pos` ends as the full length.
        if (pos + 1 < size) out[pos] = c;
        pos++;
    }
};

void PutPadded(Sink& sink, const char* text, size_t length, int width, bool left, char pad) {
    int padding = width > static_cast<int>(length) ? width - static_cast<int>(length) : 0;
    if (!left) {
        // Zero padding goes after a sign.
        if (pad == '0' && length > 0 && text[0] == '-') {
            sink.put('-');
            text++;
            length--;
        }
        while (padding-- > 0) sink.put(pad);
    }
    for (size_t i = 0; i < length; i++) sink.put(text[i]);
    if (left) {
        while (padding-- > 0) sink.put(' ');
    }
}

}  // namespace

int FormatTextV(char* out, size_t size, const char* format, va_list args) {
    Sink sink{out, size, 0};
    for (const char* f = format; *f; f++) {
        if (*f != '%') {
            sink.put(*f);
            continue;
        }
        f++;
        bool left = false;
        char pad = ' ';
        // Flags may come in any order and repeat; `-` overrides zero padding for numbers.
        for (; *f == '-' || *f == '0'; f++) {
            if (*f == '-') left = true;
            if (*f == '0') pad = '0';
        }
        int width = 0;
        for (; *f >= '0' && *f <= '9'; f++) width = width * 10 + (*f - '0');
        // A single `l` is skipped; all integers are read as 32-bit values.
        if (*f == 'l') f++;
        char digits[24];
        switch (*f) {
            case 's': {
                const char* s = va_arg(args, const char*);
                if (s == nullptr) s = "";
                PutPadded(sink, s, strlen(s), width, left, ' ');
                break;
            }
            case 'c': {
                const char c = static_cast<char>(va_arg(args, int));
                PutPadded(sink, &c, 1, width, left, ' ');
                break;
            }
            case 'd':
            case 'i':
            case 'u':
            case 'x':
            case 'X': {
                const bool isSigned = *f == 'd' || *f == 'i';
                const unsigned base = (*f == 'x' || *f == 'X') ? 16 : 10;
                const char* hex = *f == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
                int32_t sv = 0;
                uint32_t v;
                if (isSigned) {
                    sv = va_arg(args, int32_t);
                    // Negating in unsigned arithmetic also handles the smallest value: -2147483648
                    // gives 2147483648.
                    v = sv < 0 ? 0u - static_cast<uint32_t>(sv) : static_cast<uint32_t>(sv);
                } else {
                    v = va_arg(args, uint32_t);
                }
                // Digits are written from the end of `digits` backwards; 24 places hold any 32-bit
                // number with its sign.
                char* p = digits + sizeof digits;
                do {
                    *--p = hex[v % base];
                    v /= base;
                } while (v != 0);
                if (isSigned && sv < 0) *--p = '-';
                PutPadded(sink, p, static_cast<size_t>(digits + sizeof digits - p), width, left,
                          left ? ' ' : pad);
                break;
            }
            case 0:
                // A `%` at the end of the format steps back so the loop sees the terminator and
                // stops.
                f--;
                break;
            default:
                // `%%` and unknown letters print the letter itself and read no argument.
                sink.put(*f);
                break;
        }
    }
    // The result is terminated at its length, or at the last byte when cut. With a size of 4, `%d`
    // of 12345 stores `123` and returns 3.
    if (size > 0) out[sink.pos < size ? sink.pos : size - 1] = 0;
    return static_cast<int>(sink.pos < size ? sink.pos : size - 1);
}

int FormatText(char* out, const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The caller's buffer must hold 1024 bytes.
    const int n = FormatTextV(out, 1024, format, args);
    va_end(args);
    return n;
}

namespace {

// The next conversion that reads an argument, as FormatTextV reads them; 0 at the end.
char NextConversion(const char*& f) {
    for (; *f; f++) {
        if (*f != '%') continue;
        f++;
        while (*f == '-' || *f == '0' || (*f >= '1' && *f <= '9') || *f == 'l') f++;
        switch (*f) {
            case 's':
            case 'c':
            case 'd':
            case 'i':
            case 'u':
            case 'x':
            case 'X':
                // Returns the letter and moves past it, so the next call goes on from there.
                return *f++;
            case 0:
                return 0;
            default:
                break;  // "%%" and unknown letters print themselves
        }
    }
    return 0;
}

}  // namespace

bool SameFormatDirectives(const char* a, const char* b) {
    for (;;) {
        const char ca = NextConversion(a);
        const char cb = NextConversion(b);
        // `%5s %d` and `%s: %-3d` match; `%s %d` and `%d %s` do not.
        if (ca != cb) return false;
        if (ca == 0) return true;
    }
}

uint32_t ParseDecimal(const char* text) {
    uint32_t v = 0;
    // Digits are read until the first other character; text not starting with a digit gives 0.
    for (; *text >= '0' && *text <= '9'; text++) v = v * 10 + static_cast<uint32_t>(*text - '0');
    return v;
}

uint32_t ParseDecimal(const char16_t* text) {
    uint32_t v = 0;
    for (; *text >= u'0' && *text <= u'9'; text++) v = v * 10 + static_cast<uint32_t>(*text - u'0');
    return v;
}
