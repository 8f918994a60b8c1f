// Texts between UTF-8 (the translator's file), UTF-16 (the stub's resources) and the ANSI
// code page the installer will run in.
#pragma once

#include <stdint.h>

#include <string>

// The ANSI code pages of Windows systems: single-byte 874 and 1250 to 1258, double-byte
// 932, 936, 949 and 950.
bool IsAnsiCodePage(uint32_t codePage);

// False on a malformed sequence, an overlong form or a surrogate.
bool Utf16FromUtf8(const std::string& utf8, std::u16string& out);
std::string Utf8FromUtf16(const std::u16string& wide);

// The text as the system hands it to a program of that code page: a character the code
// page lacks takes its best-fit form or the default character.
std::string BestFitText(uint32_t codePage, const std::u16string& wide);
// The text in the code page when every character is there; else false, with the first
// missing character in `missing`.
bool ExactText(uint32_t codePage, const std::u16string& wide, std::string& out, char32_t& missing);

// A text between quotation marks in the translation file's and the block's escapes:
// \" \\ \n \r \t; bytes are escaped one by one, so a trail byte '\' of a double-byte
// character is escaped too, as the installer reads the block byte by byte.
std::string EscapeText(const std::string& text);
