// Bit input of the method-29 stream: most significant bit first from a byte buffer.
// The stream reader refills from an UnpackStream; readers over a private array
// (filter records and bytecode) never refill.
#pragma once

#include <stdint.h>

#include "unpack/unpack_stream.h"

class BitReader {
public:
    static constexpr int32_t kBufferSize = 0x8000;
    // Zeroed bytes behind the buffer. peek16() reads up to two bytes past bytePos, and the
    // decoders read a bounded distance past readTop at the end of the stream (they assert
    // their bounds against this); neither leaves the allocation.
    static constexpr int32_t kReadSlack = 64;
    // readBorder lies this many bytes before readTop: a decoder that refills whenever
    // bytePos passes readBorder has this many bytes of stream data for its next step.
    static constexpr int32_t kBorderMargin = 30;
    // getByte() refills once bytePos passes this position: kBorderMargin before the end.
    static constexpr int32_t kGetByteRefillPos = kBufferSize - kBorderMargin;
    static_assert(kBorderMargin < kBufferSize / 2, "a refill leaves room for the margin");

    BitReader();
    ~BitReader();
    BitReader(const BitReader&) = delete;
    BitReader& operator=(const BitReader&) = delete;

    // Stream reader: no data yet (readTop 0, so the first read refills).
    void reset();
    // Private reader over a copy of at most kBufferSize bytes of data.
    void setData(const uint8_t* data, uint32_t size);

    // Moves unread bytes down once more than 16 KB were consumed, then reads what fits.
    // False only when the stream could not deliver (-1), or when bytePos had passed
    // readTop (the data read so far was already overrun); the end of data counts as success.
    [[nodiscard]] bool refill(UnpackStream& stream);

    uint32_t peek16() const {
        const uint32_t v = (static_cast<uint32_t>(buffer[bytePos]) << 16) |
                           (static_cast<uint32_t>(buffer[bytePos + 1]) << 8) | buffer[bytePos + 2];
        return (v >> (8 - bitPos)) & 0xFFFF;
    }
    void skipBits(int n) {
        bytePos += (bitPos + n) >> 3;
        bitPos = (bitPos + n) & 7;
    }
    // Reads n <= 16 bits.
    uint32_t getBits(int n) {
        const uint32_t v = peek16() >> (16 - n);
        skipBits(n);
        return v;
    }
    // A whole byte from the stream reader, which stands on a byte boundary. Past the
    // end of the data it yields zeros and never leaves the buffer; callers detect the
    // overrun by comparing bytePos with readTop.
    uint8_t getByte(UnpackStream& stream) {
        if (bytePos > kGetByteRefillPos) (void)refill(stream);
        if (bytePos >= kBufferSize) return 0;
        return buffer[bytePos++];
    }

    // The state, and what holds between calls:
    uint8_t* buffer;         // kBufferSize + kReadSlack bytes; the slack stays zero
    int32_t bytePos = 0;     // next unread byte; may pass readTop (then the data overran),
                             // and a caller that reads on past readTop stays within the slack
    int32_t bitPos = 0;      // bits of buffer[bytePos] already read, 0..7
    int32_t readTop = 0;     // end of the stream data in buffer, 0..kBufferSize
    int32_t readBorder = 0;  // readTop - kBorderMargin, set with readTop (negative when
                             // fewer bytes are held)
};
