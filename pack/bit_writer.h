// MSB-first bit output for the method-29 stream: the first bit written becomes the
// most significant bit of the first byte, as BitReader::peek16 reads it.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

class BitWriter {
public:
    // Appends the low n bits of value (n <= 32), most significant first.
    void putBits(uint32_t value, int n) {
        if (n <= 0) return;
        if (n > 24) {
            putBits(value >> 16, n - 16);
            putBits(value & 0xFFFF, 16);
            return;
        }
        acc = (acc << n) | (value & ((1u << n) - 1));
        accBits += n;
        while (accBits >= 8) {
            accBits -= 8;
            out.push_back(static_cast<uint8_t>(acc >> accBits));
        }
        acc &= (1u << accBits) - 1;
    }
    // Pads with zero bits up to the next byte boundary.
    void alignToByte() {
        if (accBits > 0) putBits(0, 8 - accBits);
    }
    // Number of bits written so far.
    uint64_t bitCount() const { return static_cast<uint64_t>(out.size()) * 8 + accBits; }
    // Aligns and hands over the bytes; the writer is empty afterwards.
    std::vector<uint8_t> finish();
    // Bytes completed so far (without the partial byte).
    const std::vector<uint8_t>& bytes() const { return out; }
    // Moves the completed bytes to the end of `to`; the partial byte stays.
    void takeBytes(std::vector<uint8_t>& to);

private:
    std::vector<uint8_t> out;
    uint32_t acc = 0;
    int accBits = 0;
};
