// A byte count as the replace prompt shows it: decimal digits in groups of three.
#pragma once

#include <stdint.h>

constexpr int kByteCountSize = 32;  // 20 digits, 6 separators, the terminator

// `separator` is the user's thousands separator, one byte of the ANSI code page (0: none).
void formatByteCount(uint64_t value, char separator, char* out);
