// Test helper: an UnpackStream over memory that hands out packed bytes in chunks of a
// chosen size and collects the unpacked bytes.
#pragma once

#include <stdint.h>
#include <string.h>

#include <vector>

#include "unpack/unpack_stream.h"

class MemoryStream final : public UnpackStream {
public:
    explicit MemoryStream(std::vector<uint8_t> packed = {}, uint32_t chunk = 0x8000)
        : input(std::move(packed)), chunkSize(chunk) {}

    // The next file's packed data (solid archives reuse one stream).
    void setInput(std::vector<uint8_t> packed) {
        input = std::move(packed);
        readPos = 0;
    }

    int32_t readPacked(void* dst, uint32_t size) override {
        if (failReads) return -1;
        size_t n = input.size() - readPos;
        if (n > size) n = size;
        if (n > chunkSize) n = chunkSize;
        if (n != 0) memcpy(dst, input.data() + readPos, n);
        readPos += n;
        return static_cast<int32_t>(n);
    }
    void writeUnpacked(const void* src, uint32_t size) override {
        const uint8_t* p = static_cast<const uint8_t*>(src);
        output.insert(output.end(), p, p + size);
        writeCalls++;
    }

    std::vector<uint8_t> input;
    size_t readPos = 0;
    uint32_t chunkSize;
    bool failReads = false;
    std::vector<uint8_t> output;
    int writeCalls = 0;
};
