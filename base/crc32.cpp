// CRC-32 by slicing-by-8 over one lazily built set of tables.
#include "base/crc32.h"

#include <string.h>

namespace {

uint32_t gTable[8][256];

void BuildTables() {
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t c = i;
        for (int k = 0; k < 8; k++) c = (c & 1) ? (c >> 1) ^ 0xEDB88320 : c >> 1;
        gTable[0][i] = c;
    }
    for (uint32_t i = 0; i < 256; i++) {
        for (int t = 1; t < 8; t++) {
            const uint32_t prev = gTable[t - 1][i];
            gTable[t][i] = (prev >> 8) ^ gTable[0][prev & 0xFF];
        }
    }
}

}  // namespace

uint32_t Crc32::Update(uint32_t crc, const void* data, size_t size) {
    if (gTable[0][1] == 0) BuildTables();  // a built table has 0x77073096 there
    const uint8_t* p = static_cast<const uint8_t*>(data);
    for (; size > 0 && (reinterpret_cast<uintptr_t>(p) & 7) != 0; size--, p++) {
        crc = gTable[0][(crc ^ *p) & 0xFF] ^ (crc >> 8);
    }
    for (; size >= 8; size -= 8, p += 8) {
        uint32_t lo, hi;
        memcpy(&lo, p, 4);
        memcpy(&hi, p + 4, 4);
        lo ^= crc;  // little-endian targets only
        crc = gTable[7][lo & 0xFF] ^ gTable[6][(lo >> 8) & 0xFF] ^ gTable[5][(lo >> 16) & 0xFF] ^
              gTable[4][lo >> 24] ^ gTable[3][hi & 0xFF] ^ gTable[2][(hi >> 8) & 0xFF] ^
              gTable[1][(hi >> 16) & 0xFF] ^ gTable[0][hi >> 24];
    }
    for (; size > 0; size--, p++) crc = gTable[0][(crc ^ *p) & 0xFF] ^ (crc >> 8);
    return crc;
}
