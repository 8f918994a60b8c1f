/*
 * Encoding side of the archive's filters: the x86 call and jump operand transform, the per-channel
 * byte delta, detectors choosing between them, a variable-length number writer and the bytecode
 * whose length and CRC-32 identify each standard filter. solveBytecode builds, for a given length
 * and CRC, a message with that CRC by solving a linear system over GF(2), and standardBytecode
 * keeps one per filter kind. encodeX86 inverts decodeX86's operand rule, and encodeDelta and
 * decodeDelta share one byte layout.
 */
#include "tools/kivpack/filter_encoder.h"

#include <math.h>
#include <string.h>

#include "base/crc32.h"
#include "tools/kivpack/bit_writer.h"

namespace kivpack {
namespace filters {

namespace {

struct Signature {
    uint32_t length;
    uint32_t crc;
};
// Indexed by Kind cast to int, so the order must follow that enumeration; each pair is the length
// and CRC-32 a filter's bytecode must have.
constexpr Signature kSignatures[] = {
    {53, 0xAD576887},  // x86 calls (E8)
    {57, 0x3CD7E57E},  // x86 calls and jumps (E8, E9)
    {29, 0x0E06077D},  // delta
};

uint32_t crcOf(const std::vector<uint8_t>& v) { return Crc32::Of(v.data(), v.size()); }

// Message: byte 0 = XOR of bytes 1..length-1; the free bits are the bytes 1..kFree
// (all other bytes 0). Returns the message for the free-bit vector x.
constexpr int kFreeBytes = 6;
constexpr int kFreeBits = kFreeBytes * 8;

// Only bytes 0..6 can be nonzero. Byte 0, the XOR of the six free bytes, is itself linear in x, so
// the CRC stays affine in x. Worked: x = 0x0201 gives bytes 1 and 2 of 0x01 and 0x02 and byte 0 of
// 0x03.
std::vector<uint8_t> messageFor(uint32_t length, uint64_t x) {
    std::vector<uint8_t> m(length, 0);
    uint8_t check = 0;
    for (int i = 0; i < kFreeBytes; i++) {
        m[1 + i] = static_cast<uint8_t>(x >> (8 * i));
        check ^= m[1 + i];
    }
    m[0] = check;
    return m;
}

}  // namespace

std::vector<uint8_t> solveBytecode(uint32_t length, uint32_t crc) {
    // A shorter message has no room for the check byte and all six free bytes.
    if (length < 1 + kFreeBytes) return {};
    // CRC(message(x)) = c0 ^ sum over set bits j of (CRC(message(e_j)) ^ c0): affine in x.
    const uint32_t c0 = crcOf(messageFor(length, 0));
    uint32_t col[kFreeBits];
    // col[j] is the change in CRC caused by flipping free bit j alone.
    for (int j = 0; j < kFreeBits; j++) col[j] = crcOf(messageFor(length, uint64_t(1) << j)) ^ c0;
    // Solve sum x_j col[j] = crc ^ c0 by Gaussian elimination over the 32 CRC bits.
    // Each row: 48 coefficient bits + 1 right-hand-side bit.
    uint64_t rows[32];
    const uint32_t target = crc ^ c0;
    for (int r = 0; r < 32; r++) {
        uint64_t row = 0;
        for (int j = 0; j < kFreeBits; j++)
            if ((col[j] >> r) & 1) row |= uint64_t(1) << j;
        if ((target >> r) & 1) row |= uint64_t(1) << kFreeBits;
        rows[r] = row;
    }
    int pivotCol[32];
    int rank = 0;
    // Gauss-Jordan elimination: each pivot is cleared from every other row, not only those below
    // it, so afterwards each pivot row gives its pivot variable directly.
    for (int c = 0; c < kFreeBits && rank < 32; c++) {
        int p = -1;
        for (int r = rank; r < 32; r++)
            if ((rows[r] >> c) & 1) {
                p = r;
                break;
            }
        if (p < 0) continue;
        const uint64_t t = rows[p];
        rows[p] = rows[rank];
        rows[rank] = t;
        for (int r = 0; r < 32; r++)
            if (r != rank && ((rows[r] >> c) & 1)) rows[r] ^= rows[rank];
        pivotCol[rank++] = c;
    }
    // A leftover row with no coefficients left but a set target bit means no x reaches the CRC.
    for (int r = rank; r < 32; r++)
        if ((rows[r] >> kFreeBits) & 1) return {};  // inconsistent
    // Free variables stay 0 and each pivot variable takes its row's target bit, which is one
    // solution; the CRC check below confirms it.
    uint64_t x = 0;
    for (int r = 0; r < rank; r++)
        if ((rows[r] >> kFreeBits) & 1) x |= uint64_t(1) << pivotCol[r];
    std::vector<uint8_t> m = messageFor(length, x);
    if (crcOf(m) != crc) return {};
    return m;
}

void standardSignature(Kind kind, uint32_t* length, uint32_t* crc) {
    const Signature& s = kSignatures[static_cast<int>(kind)];
    *length = s.length;
    *crc = s.crc;
}

const std::vector<uint8_t>& standardBytecode(Kind kind) {
    // Function-local statics are built once, on first use, and that initialisation is thread-safe
    // since C++11, so all three systems are solved the first time any kind is asked for; an empty
    // vector means no solution was found.
    static const std::vector<uint8_t> codes[3] = {
        solveBytecode(kSignatures[0].length, kSignatures[0].crc),
        solveBytecode(kSignatures[1].length, kSignatures[1].crc),
        solveBytecode(kSignatures[2].length, kSignatures[2].crc),
    };
    return codes[static_cast<int>(kind)];
}

namespace {

// Little-endian 32-bit read and write, whatever the host's byte order.
inline uint32_t get32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline void put32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

// The decoder's operand rule for one operand at position offset.
inline uint32_t decodeOperand(uint32_t a, uint32_t offset) {
    // Worked: a = 0x100 at offset 0x40 gives 0xC0; a = 0xFFFFFFF0 (-16) at offset 0x20 has a +
    // offset = 0x10, not negative, so it gives 0x00FFFFF0; negatives that stay negative and values
    // of 0x1000000 and up come back unchanged.
    const int32_t sa = static_cast<int32_t>(a);
    if (sa < 0) {
        if (static_cast<int32_t>(a + offset) >= 0) return a + 0x1000000;
        return a;
    }
    if (sa < 0x1000000) return a - offset;
    return a;
}

}  // namespace

void decodeX86(uint8_t* data, uint32_t size, uint32_t filePos, bool e9) {
    // Blocks of 0x3C000 bytes or more are left as they are, and encodeX86 refuses the same sizes,
    // so both sides agree.
    if (size >= 0x3C000) return;
    int32_t i = 0;
    // An opcode is taken only with four bytes after it, so every operand read lies inside the
    // buffer; a handled operand is skipped, never scanned as opcodes.
    while (i < static_cast<int32_t>(size) - 4) {
        const uint8_t b = data[i++];
        if (b == 0xE8 || (e9 && b == 0xE9)) {
            const uint32_t offset = static_cast<uint32_t>(i) + filePos;
            put32(data + i, decodeOperand(get32(data + i), offset));
            i += 4;
        }
    }
}

bool encodeX86(uint8_t* data, uint32_t size, uint32_t filePos, bool e9) {
    if (size >= 0x3C000) return false;
    std::vector<uint8_t> backup(data, data + size);
    int32_t i = 0;
    while (i < static_cast<int32_t>(size) - 4) {
        const uint8_t b = data[i++];
        if (b == 0xE8 || (e9 && b == 0xE9)) {
            const uint32_t offset = static_cast<uint32_t>(i) + filePos;
            const uint32_t x = get32(data + i);
            // Each candidate inverts one branch of decodeOperand, and the first one that decodes
            // back to x is stored. Opcode bytes are never changed and operands are skipped alike,
            // so the decoder finds the same opcodes.
            const uint32_t candidates[3] = {x + offset, x - 0x1000000, x};
            bool found = false;
            for (uint32_t a : candidates) {
                if (decodeOperand(a, offset) == x) {
                    put32(data + i, a);
                    found = true;
                    break;
                }
            }
            if (!found) {
                // An operand no candidate can reproduce undoes every change made so far, so a
                // false return leaves the data as it came.
                memcpy(data, backup.data(), size);
                return false;
            }
            i += 4;
        }
    }
    return true;
}

// Output is grouped by channel: all bytes of channel 0, then channel 1 and so on, each stored as
// the previous byte of its channel minus the current one. Worked with 2 channels and 10, 20, 13,
// 25: channel 0 gives 246, 253 and channel 1 gives 236, 251.
void encodeDelta(const uint8_t* src, uint32_t size, uint32_t channels, uint8_t* dst) {
    uint32_t k = 0;
    for (uint32_t ch = 0; ch < channels; ch++) {
        uint8_t prev = 0;
        for (uint32_t d = ch; d < size; d += channels) {
            dst[k++] = static_cast<uint8_t>(prev - src[d]);
            prev = src[d];
        }
    }
}

void decodeDelta(const uint8_t* src, uint32_t size, uint32_t channels, uint8_t* dst) {
    uint32_t k = 0;
    for (uint32_t ch = 0; ch < channels; ch++) {
        uint8_t prev = 0;
        for (uint32_t d = ch; d < size; d += channels) {
            // Inverts encodeDelta: the previous byte minus the stored difference is the current
            // byte, e.g. 0 - 246 = 10 modulo 256.
            prev = static_cast<uint8_t>(prev - src[k++]);
            dst[d] = prev;
        }
    }
}

bool isX86Executable(const uint8_t* data, size_t size) {
    if (size >= 0x40 && data[0] == 'M' && data[1] == 'Z') {
        // The PE header offset at 0x3C must leave room for the four-byte signature inside the
        // data.
        const uint32_t pe = get32(data + 0x3C);
        if (pe < size && size - pe >= 4 && memcmp(data + pe, "PE\0\0", 4) == 0) return true;
    }
    if (size >= 20 && memcmp(data, "\x7f" "ELF", 4) == 0) {
        // Byte 5 selects the byte order of the 16-bit machine field at offset 18; 3 and 62 are the
        // ELF machine codes for i386 and x86-64.
        const uint32_t machine = data[5] == 2 ? (uint32_t(data[18]) << 8 | data[19])
                                               : (uint32_t(data[19]) << 8 | data[18]);
        return machine == 3 || machine == 62;
    }
    return false;
}

namespace {

// The order-0 cost in bits of coding `total` symbols with these counts: their Shannon entropy
// times total.
double entropyBits(const uint32_t* counts, uint64_t total) {
    if (total == 0) return 0;
    double bits = 0;
    for (int i = 0; i < 256; i++)
        if (counts[i]) bits -= counts[i] * log2(double(counts[i]) / double(total));
    return bits;
}

}  // namespace

uint32_t detectDelta(const uint8_t* data, size_t size) {
    if (size < 1024) return 0;
    static const uint32_t kChannels[] = {1, 2, 3, 4, 6, 8, 12, 16};
    uint32_t raw[256] = {};
    for (size_t i = 0; i < size; i++) raw[data[i]]++;
    const double rawBits = entropyBits(raw, size);
    // Data that is already very compressible by order 0 (runs, sparse) is left to LZ;
    // data full of repeats shows up as repeated 4-byte sequences.
    if (rawBits < size * 1.0) return 0;
    double best = rawBits;
    uint32_t bestChannels = 0;
    for (uint32_t c : kChannels) {
        uint32_t counts[256] = {};
        for (size_t i = 0; i < size; i++) {
            // The first c bytes are taken against 0, as encodeDelta starts each channel from 0.
            const uint8_t prev = i >= c ? data[i - c] : 0;
            counts[static_cast<uint8_t>(prev - data[i])]++;
        }
        const double bits = entropyBits(counts, size);
        // Each further channel count must win clearly (multiples of a period also fit).
        if (bits < best * 0.97) {
            best = bits;
            bestChannels = c;
        }
    }
    // Delta must beat plain order-0 coding by a wide margin, since LZ does better than
    // order 0 on repetitive data.
    if (bestChannels && best < rawBits * 0.75) {
        // Repetitive data: count positions whose 4 bytes repeat at a short distance.
        uint32_t repeats = 0, samples = 0;
        // Samples every 61st position from 4096 on, so looking back up to 256 bytes never leaves
        // the buffer. More than half the samples repeating leaves the data to LZ with no delta.
        for (size_t i = 4096; i + 4 < size; i += 61) {
            samples++;
            uint32_t cur;
            memcpy(&cur, data + i, 4);
            for (size_t back = 1; back <= 256; back++) {
                uint32_t old;
                memcpy(&old, data + i - back, 4);
                if (old == cur) {
                    repeats++;
                    break;
                }
            }
        }
        if (samples && repeats * 2 > samples) return 0;
        return bestChannels;
    }
    return 0;
}

// A two-bit selector, then the value: 0 with 4 bits below 16, 1 with 8 bits below 256, 2 with 16
// bits up to 0xFFFF, 3 with two 16-bit halves. Values from 0xFFFFFF00 use selector 1, four zero
// bits and the low byte; 8-bit values are all 16 or more, so their upper nibble is never zero and
// the forms stay apart. Worked: 0x20 is 01 00100000, 0xFFFFFFF5 is 01 0000 11110101.
void putVarNumber(BitWriter& bw, uint32_t value) {
    if (value < 16) {
        bw.putBits(0, 2);
        bw.putBits(value, 4);
    } else if (value < 256) {
        bw.putBits(1, 2);
        bw.putBits(value, 8);
    } else if (value >= 0xFFFFFF00) {
        bw.putBits(1, 2);
        bw.putBits(0, 4);
        bw.putBits(value & 0xFF, 8);
    } else if (value <= 0xFFFF) {
        bw.putBits(2, 2);
        bw.putBits(value, 16);
    } else {
        bw.putBits(3, 2);
        bw.putBits(value >> 16, 16);
        bw.putBits(value & 0xFFFF, 16);
    }
}

}  // namespace filters
}  // namespace kivpack
