// What the decoder reads packed bytes from and writes unpacked bytes to.
// The extraction's data stream implements it; tests and tools implement it over memory.
#pragma once

#include <stdint.h>

class UnpackStream {
public:
    // Packed bytes, at most size: the count, 0 at the end of the packed data,
    // -1 when no more data can be delivered.
    virtual int32_t readPacked(void* dst, uint32_t size) = 0;
    // Unpacked bytes; the stream computes their CRC and sends them on.
    virtual void writeUnpacked(const void* src, uint32_t size) = 0;

protected:
    ~UnpackStream() = default;
};
