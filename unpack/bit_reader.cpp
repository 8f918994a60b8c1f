// Refill of the stream bit reader.
#include "unpack/bit_reader.h"

#include <string.h>

#include "base/memory.h"

BitReader::BitReader() {
    buffer = static_cast<uint8_t*>(MemAllocOrDie(kBufferSize + kReadSlack));
    memset(buffer, 0, kBufferSize + kReadSlack);
}

BitReader::~BitReader() { MemFree(buffer); }

void BitReader::reset() {
    bytePos = 0;
    bitPos = 0;
    readTop = 0;
    // A negative border means a decoder that refills once bytePos passes readBorder refills before
    // its first read.
    readBorder = -kBorderMargin;
}

void BitReader::setData(const uint8_t* data, uint32_t size) {
    if (size > static_cast<uint32_t>(kBufferSize)) size = kBufferSize;
    memcpy(buffer, data, size);
    // The rest of the buffer and the slack are zeroed, so reads past the copied data yield 0.
    memset(buffer + size, 0, kBufferSize + kReadSlack - size);
    bytePos = 0;
    bitPos = 0;
    readTop = static_cast<int32_t>(size);
    readBorder = readTop - kBorderMargin;
}

bool BitReader::refill(UnpackStream& stream) {
    const int32_t unread = readTop - bytePos;
    if (unread < 0) return false;
    // Compacts only past the half, so the memmove is rare: bytePos 20000 with readTop 32000 moves
    // 12000 bytes down.
    if (bytePos > kBufferSize / 2) {
        if (unread > 0) memmove(buffer, buffer + bytePos, static_cast<size_t>(unread));
        bytePos = 0;
        readTop = unread;
    }
    // Rounded down to a multiple of 16: readTop 12001 leaves 20767 free bytes and asks for 20752.
    const uint32_t want = static_cast<uint32_t>(kBufferSize - readTop) & ~15u;
    const int32_t got = stream.readPacked(buffer + readTop, want);
    if (got > 0) readTop += got;
    readBorder = readTop - kBorderMargin;
    return got != -1;
}
