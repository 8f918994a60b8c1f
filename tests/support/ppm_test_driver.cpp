// Test-only PPM file driver.
#include "support/ppm_test_driver.h"

#include <string.h>

// Copies the smallest of what is left, the size asked for and pieceSize, then advances pos by that
// much. For example, with 10 bytes left, size 100 and pieceSize 4, it returns 4. At the end of the
// data it returns 0.
int32_t MemoryUnpackStream::readPacked(void* dst, uint32_t size) {
    size_t n = data.size() - pos;
    if (n > size) n = size;
    if (n > pieceSize) n = pieceSize;
    if (n > 0) memcpy(dst, data.data() + pos, n);
    pos += n;
    return static_cast<int32_t>(n);
}

// Appends every call to output, so output holds the whole unpacked stream in call order.
void MemoryUnpackStream::writeUnpacked(const void* src, uint32_t size) {
    const uint8_t* p = static_cast<const uint8_t*>(src);
    output.insert(output.end(), p, p + size);
}

bool PpmFileDriver::readBlockHeader(MemoryUnpackStream& stream, PpmDriveEnd& end) {
    // Refills only when fewer than 25 bytes remain ahead of bytePos, so the header is read from
    // buffered bytes.
    if (reader.bytePos > reader.readTop - 25 && !reader.refill(stream)) {
        end = PpmDriveEnd::HeaderFailed;
        return false;
    }
    // Aligns to the next byte boundary. For example, bitPos 3 skips 5 bits, and bitPos 0 skips
    // none.
    reader.skipBits((8 - reader.bitPos) & 7);
    if ((reader.peek16() & 0x8000) == 0) {
        end = PpmDriveEnd::NotPpm;
        return false;
    }
    if (!ppm.readPpmHeader(reader, stream, escapeChar)) {
        end = PpmDriveEnd::HeaderFailed;
        return false;
    }
    return true;
}

PpmDriveEnd PpmFileDriver::decodeFile(MemoryUnpackStream& stream, bool solid, size_t limit,
                                      std::vector<uint8_t>& out) {
    // A non-solid file starts over with escape byte 2 and no history. A solid one keeps both from
    // the previous call.
    if (!solid) escapeChar = 2;
    reader.reset();
    if (!solid) history.clear();
    out.clear();
    PpmDriveEnd end = PpmDriveEnd::EndOfFile;
    // If the first refill fails, end is still EndOfFile, so an empty stream counts as a finished
    // file.
    if (!reader.refill(stream) || !readBlockHeader(stream, end)) return end;
    auto next = [&]() { return ppm.decodeByte(); };
    // Copies reach back into the earlier files of a solid chain.
    auto put = [&](uint8_t b) {
        out.push_back(b);
        history.push_back(b);
    };
    // Distances beyond the history yield 0, so copies from before the first byte produce zeros.
    auto back = [&](uint32_t distance) -> uint8_t {
        return distance <= history.size() ? history[history.size() - distance] : 0;
    };
    for (;;) {
        // Checked only once per symbol, so a copy run can take out past limit before this catches
        // it. Exactly limit bytes is still accepted.
        if (out.size() > limit) return PpmDriveEnd::TooLong;
        if (reader.bytePos > reader.readBorder && !reader.refill(stream)) {
            return PpmDriveEnd::DecodeError;
        }
        const int32_t ch = next();
        if (ch < 0) return PpmDriveEnd::DecodeError;
        if (ch != escapeChar) {
            put(static_cast<uint8_t>(ch));
            continue;
        }
        // After the escape byte, the next symbol picks the action.
        const int32_t code = next();
        switch (code) {
            case -1:
                return PpmDriveEnd::DecodeError;
            case 0:
                // A new block header in the middle of a file is read, and decoding then goes on in
                // the same file.
                if (!readBlockHeader(stream, end)) return end;
                break;
            case 2:
                return PpmDriveEnd::EndOfFile;
            case 3:
                return PpmDriveEnd::Unsupported;
            // Three bytes form the distance, high byte first, and then comes a length. For
            // example, 0x00 0x01 0x00 with length 5 gives distance 258 and copies 37 bytes.
            case 4: {
                uint32_t distance = 0;
                for (int i = 0; i < 3; i++) {
                    const int32_t b = next();
                    if (b < 0) return PpmDriveEnd::DecodeError;
                    distance = (distance << 8) | static_cast<uint32_t>(b);
                }
                const int32_t length = next();
                if (length < 0) return PpmDriveEnd::DecodeError;
                distance += 2;
                for (int32_t i = 0; i < length + 32; i++) {
                    put(back(distance));
                }
                break;
            }
            case 5: {
                const int32_t length = next();
                if (length < 0) return PpmDriveEnd::DecodeError;
                // Repeats the last byte length + 4 times, so length 0 still writes 4 bytes.
                for (int32_t i = 0; i < length + 4; i++) put(back(1));
                break;
            }
            default:
                // Any other code writes the escape byte itself as a literal.
                put(static_cast<uint8_t>(ch));
                break;
        }
    }
}
