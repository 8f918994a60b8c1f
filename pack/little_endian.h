// Numbers appended to a byte buffer least significant byte first, as the archive's
// headers and the executable's structures store them.
#pragma once

#include <stdint.h>

#include <vector>

inline void putLe16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

inline void putLe32(std::vector<uint8_t>& out, uint32_t v) {
    putLe16(out, v & 0xFFFF);
    putLe16(out, v >> 16);
}
