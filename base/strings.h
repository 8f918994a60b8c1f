// String helpers of narrow (ANSI) and wide (UTF-16) text, and formatting.
#pragma once

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

constexpr int kNameSize = 1024;  // names and paths
constexpr int kLineSize = 4096;  // script lines and values

size_t StringLength(const char* s);
size_t WideLength(const char16_t* s);
char* CopyString(char* dst, const char* src);
char16_t* WideCopy(char16_t* dst, const char16_t* src);
// At most n bytes; stops after the terminator; not terminated when n bytes came first.
char* CopyStringN(char* dst, const char* src, size_t n);
// The same for UTF-16 units; at least one unit is copied even when n is 0.
char16_t* WideCopyN(char16_t* dst, const char16_t* src, size_t n);
// Copies src into a buffer of `size` bytes, always terminated, cut when too long.
void CopyBounded(char* dst, const char* src, size_t size);
void WideCopyBounded(char16_t* dst, const char16_t* src, size_t size);
char* AppendString(char* dst, const char* src);
void AppendBounded(char* dst, const char* src, size_t size);
void WideAppendBounded(char16_t* dst, const char16_t* src, size_t size);

// Byte-exact: 0 when equal, -1 for any difference.
int CompareExact(const char* a, const char* b);
int CompareExactN(const char* a, const char* b, size_t n);
int CompareBytes(const void* a, const void* b, size_t n);
int WideCompareExact(const char16_t* a, const char16_t* b);

// Locale comparison ignoring case: -1, 0, +1. The N form compares the first n characters.
int CompareNoCase(const char* a, const char* b);
int CompareNoCaseN(const char* a, const char* b, size_t n);

// Searching for the terminator gives null.
const char* FindChar(const char* text, char c);
const char* FindLastChar(const char* text, char c);
const char16_t* WideFindChar(const char16_t* text, char16_t c);
// Overlapping copy.
void MoveBytes(void* dst, const void* src, size_t n);

// %s %d %u %x %X %c with flags '-', '0' and a width, at most 1024 bytes with the terminator.
// Returns the length of the result.
int FormatText(char* out, const char* format, ...);
int FormatTextV(char* out, size_t size, const char* format, va_list args);
// Whether two formats read the same arguments: the same conversions (%s, %d, %c ...) in the
// same order; flags and widths may differ. A translated text must match its source so,
// or formatting it would read arguments that are not there.
bool SameFormatDirectives(const char* a, const char* b);

uint32_t ParseDecimal(const char* text);
uint32_t ParseDecimal(const char16_t* text);
