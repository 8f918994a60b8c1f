// Pure functions over Windows-style paths: taking them apart, making archived names
// safe, and matching names against masks with '*' and '?'. No file-system access.
#pragma once

#include <stddef.h>
#include <stdint.h>

inline bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }
inline bool IsPathSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

const char* NamePartOf(const char* path);
char* NamePartOf(char* path);
const char16_t* NamePartOf(const char16_t* path);
const char* ExtensionOf(const char* path);  // the dot, or null
bool ExtensionEquals(const char* path, const char* extension);
bool HasWildcards(const char* narrow, const char16_t* wide);
void CopyDirPart(const char* path, char* out);
void CutToParent(char* path);
bool IsValidFileName(const char* name);
void FixFileName(char* name);
char* SlashesToBackslashes(char* source, char* target = nullptr, size_t targetSize = 0);
bool IsDriveLetterPath(const char* path);
void RootOfPath(const char* path, char* out);
uint32_t TakeVersionSuffix(char* name, char16_t* wide, bool cut);

// Position inside the name where the safe relative name begins; with an output
// buffer (which may be the name's own) that text, cut to 1023 characters, is copied there.
const char* StripUnsafePrefix(const char* name, char* out = nullptr);
const char16_t* StripUnsafePrefix(const char16_t* name, char16_t* out = nullptr);

// A name that is ".", "..", or ends in "\." or "\..": making or entering it would
// touch the destination itself or its parent.
bool IsDotPathTail(const char* name);
bool IsDotPathTail(const char16_t* name);

bool WildcardMatch(const char* mask, const char* name);
bool MatchArchiveName(const char* mask, const char* name);
