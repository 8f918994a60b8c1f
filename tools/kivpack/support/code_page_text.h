// Texts between UTF-8 (the translator's file), UTF-16 (the stub's resources) and the ANSI
// code page the installer will run in.
#pragma once

#include <stdint.h>

#include <string>

// The ANSI code pages of Windows systems: single-byte 874 and 1250 to 1258, double-byte
// 932, 936, 949 and 950.
bool isAnsiCodePage(uint32_t codePage);

// The ANSI code page list and test read an archive's texts in unless told otherwise: that
// of the systems the installer's own (Czech) texts are for.
constexpr uint32_t kDefaultArchiveCodePage = 1250;
// A code page number from the command line: false unless it is an ANSI code page.
bool parseCodePage(const char* text, uint32_t& codePage);
// The usage error of a --codepage that parseCodePage refuses.
inline constexpr char kCodePageNeeded[] =
    "--codepage needs an ANSI code page: 874, 932, 936, 949, 950 or 1250 to 1258";

// The OEM code page of the systems whose ANSI code page is `ansiCodePage`: the code page of
// archived names that carry no UTF-16 form.
uint32_t oemCodePageFor(uint32_t ansiCodePage);
// Text in the code page as UTF-8; bytes the code page does not map become U+FFFD.
std::string utf8FromCodePage(uint32_t codePage, const std::string& text);

// False on a malformed sequence, an overlong form or a surrogate.
bool utf16FromUtf8(const std::string& utf8, std::u16string& out);
std::string utf8FromUtf16(const std::u16string& wide);

// The text as the system hands it to a program of that code page: a character the code
// page lacks takes its best-fit form or the default character.
std::string bestFitText(uint32_t codePage, const std::u16string& wide);
// The text in the code page when every character is there; else false, with the first
// missing character in `missing`.
bool exactText(uint32_t codePage, const std::u16string& wide, std::string& out, char32_t& missing);

// The escape of one of the bytes that both the translation file and JSON escape as a
// backslash and a letter (\" \\ \n \r \t); null for any other byte.
const char* shortEscape(char c);

// A text between quotation marks in the translation file's and the block's escapes:
// \" \\ \n \r \t; bytes are escaped one by one, so a trail byte '\' of a double-byte
// character is escaped too, as the installer reads the block byte by byte.
std::string escapeText(const std::string& text);
