// The three text encodings: the ANSI code page (possibly double-byte), the OEM code
// page of archived names, and UTF-16.
#pragma once

#include <stdint.h>

struct LeadByteTable {
    bool isLead[256];
    bool isDoubleByteCodePage;
};
extern LeadByteTable gLeadBytes;

// Fills gLeadBytes from the ANSI code page; runs once at start-up, before any path function.
void InitLeadBytes();

inline bool IsLeadByte(char c) { return gLeadBytes.isLead[static_cast<uint8_t>(c)]; }

// The next character: two bytes for a lead byte, unless the terminator follows it.
inline const char* NextChar(const char* p) { return (IsLeadByte(*p) && p[1] != 0) ? p + 2 : p + 1; }
inline char* NextChar(char* p) { return (IsLeadByte(*p) && p[1] != 0) ? p + 2 : p + 1; }

const char* FindCharMb(const char* text, char c);      // first c outside double-byte characters
const char* FindLastCharMb(const char* text, char c);  // last such c
char UpperChar(char c);                                // by the ANSI code page's rules
char OemUpperChar(char c);
void OemToAnsi(const char* src, char* dst);    // src and dst may be the same buffer
const char* OemToAnsiShared(const char* src);  // into one shared 1024-byte buffer

// UTF-16 to ANSI and back; on any failure (a too-small buffer too) the output is empty.
// Return the count written with the terminator, 0 on failure.
int ToNarrow(const char16_t* wide, char* out, int capacity);
int ToWide(const char* narrow, char16_t* out, int capacity);

// Up to n little-endian 16-bit values of any alignment, stopping after a zero (stored).
void WideFromLE16(const uint8_t* bytes, char16_t* out, int n);

bool IsPlainAscii(const char* text);
bool IsPlainAscii(const char16_t* text);
const char16_t* EmptyIfNull(const char16_t* wide);
