// Test helper: writes bit fields most significant bit first, as the decoder reads them;
// written apart from the packer's BitWriter, so that the tests check one against
// the other.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

class TestBitWriter {
public:
    // The low count bits of value, count <= 32.
    void put(uint32_t value, int count) {
        for (int i = count - 1; i >= 0; i--) putBit((value >> i) & 1);
    }
    void putBit(uint32_t bit) {
        if (bitCount % 8 == 0) bytes.push_back(0);
        if (bit) bytes.back() |= static_cast<uint8_t>(0x80 >> (bitCount % 8));
        bitCount++;
    }
    void alignByte() {
        while (bitCount % 8 != 0) putBit(0);
    }
    void putByte(uint8_t b) { put(b, 8); }
    size_t bitsWritten() const { return bitCount; }
    // The bytes so far plus padding zeros, which keep trailing fields readable.
    std::vector<uint8_t> finish(size_t padding = 8) const {
        std::vector<uint8_t> out = bytes;
        out.resize(out.size() + padding, 0);
        return out;
    }

private:
    std::vector<uint8_t> bytes;
    size_t bitCount = 0;
};
