// The standard CRC-32 (reflected polynomial 0xEDB88320) of headers, data, filter code
// and message keys.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace Crc32 {
// Continues a CRC over size bytes; no inversion inside. Callers start at
// 0xFFFFFFFF and complement the final value.
uint32_t Update(uint32_t crc, const void* data, size_t size);

// The complemented CRC of a whole buffer.
inline uint32_t checksumOf(const void* data, size_t size) {
    return ~Update(0xFFFFFFFF, data, size);
}
}  // namespace Crc32
