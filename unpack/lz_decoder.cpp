// The method-29 decoder: block headers, the LZ and PPM main loops, window flushing with
// filters, and output clamped to the file size.
#include "unpack/lz_decoder.h"

#include <string.h>

#include "base/memory.h"
#include "unpack/lz_code_tables.h"

namespace {

constexpr uint32_t kMaxLzMatch = 260;
constexpr uint32_t kMaxPpmCopy = 287;
constexpr uint32_t kFlushMargin = 288;
// Bytes the text model decodes between two checks of the reader.
constexpr uint32_t kPpmRun = 4096;
static_assert(kFlushMargin > kMaxLzMatch, "an LZ match overwrites unflushed data");
static_assert(kFlushMargin > kMaxPpmCopy, "a PPM copy overwrites unflushed data");

// Refill margins. Each read below refills first unless at least this many unread bytes
// are left before readTop, so that what it consumes is stream data, not the zeroed slack.
// A table header: 2 flag bits and 20 lengths of 4 bits, each maybe with a 4-bit count,
// 162 bits, plus up to 7 bits of the current byte already consumed.
constexpr int32_t kTableHeaderBits = 2 + kLengthCodeSymbols * 8;
constexpr int32_t kTableHeaderMargin = 25;
static_assert(kTableHeaderMargin * 8 >= kTableHeaderBits + 7, "a table header outruns its refill");
// One code length of a table: a symbol of at most 15 bits and a count of at most 7.
constexpr int32_t kCodeLengthMargin = 5;
static_assert(kCodeLengthMargin * 8 >= 15 + 7 + 7, "a code length outruns its refill");
// One byte of a filter record.
constexpr int32_t kRecordByteMargin = 2;
static_assert(kRecordByteMargin * 8 >= 8 + 7, "a filter record byte outruns its refill");
// One LZ pass (symbol 15, length 5, slot 15, distance 14, low distance 15 bits) starts at
// most at readBorder, kBorderMargin bytes before readTop.
constexpr int32_t kLzPassBits = 64;
static_assert(BitReader::kBorderMargin * 8 >= kLzPassBits + 7, "an LZ pass outruns its refill");

// Past the end of the stream no refill brings data, and the reads above go on into the
// slack: an LZ pass starts at most at readTop and its bit buffer loads 8 bytes at most
// 8 bytes ahead of what it has consumed, so nothing is read more than 8 + 8 + 7 bytes past
// readTop; a table header reads at most 22 bytes past a successful refill. The reader's
// spare bytes keep all of it inside the buffer.
static_assert(BitReader::kReadSlack >= 8 + 8 + 7, "an LZ pass past readTop leaves the buffer");
static_assert(BitReader::kReadSlack >= (kTableHeaderBits + 7 + 7) / 8,
              "a table header leaves the buffer");

inline uint64_t loadBigEndian64(const uint8_t* p) {
    uint64_t v;
    memcpy(&v, p, 8);
    return __builtin_bswap64(v);
}

// Copies length bytes from distance behind pos; pos ends behind the copy, not masked.
// Words are copied only when the source lies wholly before the destination, at least 8
// bytes back, and the copy ends inside the window. No byte past the copy is written: the
// oldest window bytes there are still in reach of the longest distances.
inline void copyMatchInWindow(uint8_t* window, uint32_t& pos, uint32_t length, uint32_t distance) {
    if (distance >= 8 && distance <= pos && length <= kWindowSize - pos) {
        uint8_t* dst = window + pos;
        const uint8_t* src = dst - distance;
        uint32_t left = length;
        for (; left >= 8; left -= 8, dst += 8, src += 8) memcpy(dst, src, 8);
        for (; left > 0; left--) *dst++ = *src++;
        pos += length;
        return;
    }
    uint32_t src = pos - distance;
    for (uint32_t i = 0; i < length; i++) {
        window[pos] = window[src & kWindowMask];
        pos = (pos + 1) & kWindowMask;
        src++;
    }
}

}  // namespace

LzDecoder::LzDecoder(UnpackStream& s) : stream(s) {
    // Zeroed so that copies from never-written positions give repeatable output.
    window = static_cast<uint8_t*>(MemAllocZeroedOrDie(kWindowSize));
    resetState(false);
}

LzDecoder::~LzDecoder() { MemFree(window); }

void LzDecoder::resetState(bool solid) {
    if (!solid) {
        tablesRead = false;
        memset(oldDistances, 0, sizeof(oldDistances));
        lastDistance = 0;
        lastLength = 0;
        memset(previousLengths, 0, sizeof(previousLengths));
        windowPos = 0;
        flushedPos = 0;
        escapeChar = 2;
        filters.discardAll();
    }
    reader.reset();
    writtenSize = 0;
}

void LzDecoder::forget() {
    resetState(false);
    ppm.cleanup();
}

void LzDecoder::unpack(int version, bool solid) {
    if (version != 29) return;
    resetState(solid);
    if (!reader.refill(stream)) return;
    if ((!solid || !tablesRead) && !readTables()) return;
    for (;;) {
        const RunEnd end = blockType == BlockType::Ppm ? runPpm() : runLz();
        if (end == RunEnd::Overflow) return;
        if (end == RunEnd::Stop) break;
    }
    flushWindow();
}

bool LzDecoder::readTables() {
    if (reader.bytePos > reader.readTop - kTableHeaderMargin && !reader.refill(stream))
        return false;
    reader.skipBits((8 - reader.bitPos) & 7);
    const uint32_t header = reader.peek16();
    if (header & 0x8000) {
        blockType = BlockType::Ppm;
        return ppm.readPpmHeader(reader, stream, escapeChar);
    }
    blockType = BlockType::Lz;
    prevLowDistance = 0;
    lowDistanceRepeats = 0;
    if ((header & 0x4000) == 0) memset(previousLengths, 0, sizeof(previousLengths));
    reader.skipBits(2);

    uint8_t bitLengths[kLengthCodeSymbols];
    for (uint32_t i = 0; i < kLengthCodeSymbols;) {
        const uint32_t length = reader.getBits(4);
        if (length != 15) {
            bitLengths[i++] = static_cast<uint8_t>(length);
            continue;
        }
        const uint32_t zeros = reader.getBits(4);
        if (zeros == 0) {
            bitLengths[i++] = 15;
            continue;
        }
        for (uint32_t k = zeros + 2; k > 0 && i < kLengthCodeSymbols; k--) bitLengths[i++] = 0;
    }
    buildTable(bitLengths, kLengthCodeSymbols, lengthCodeTable);

    uint8_t lengths[kTableLengths];
    for (uint32_t i = 0; i < kTableLengths;) {
        if (reader.bytePos > reader.readTop - kCodeLengthMargin && !reader.refill(stream))
            return false;
        const uint32_t s = decodeSymbol(reader, lengthCodeTable);
        if (s < 16) {
            lengths[i] = static_cast<uint8_t>((s + previousLengths[i]) & 15);
            i++;
            continue;
        }
        const bool shortRun = s == 16 || s == 18;
        uint32_t count = shortRun ? reader.getBits(3) + 3 : reader.getBits(7) + 11;
        // A repeat at the very start has nothing to repeat: it repeats a length of 0.
        const uint8_t value = s >= 18 || i == 0 ? 0 : lengths[i - 1];
        for (; count > 0 && i < kTableLengths; count--) lengths[i++] = value;
    }
    tablesRead = true;
    if (reader.bytePos > reader.readTop) return false;
    constexpr int kDistanceStart = kMainSymbols;
    constexpr int kLowDistanceStart = kDistanceStart + kDistanceSymbols;
    constexpr int kRepeatLengthStart = kLowDistanceStart + kLowDistanceSymbols;
    buildTable(lengths, kMainSymbols, mainTable);
    buildTable(lengths + kDistanceStart, kDistanceSymbols, distanceTable);
    buildTable(lengths + kLowDistanceStart, kLowDistanceSymbols, lowDistanceTable);
    buildTable(lengths + kRepeatLengthStart, kRepeatLengthSymbols, repeatLengthTable);
    memcpy(previousLengths, lengths, sizeof(previousLengths));
    return true;
}

bool LzDecoder::readEndOfBlock() {
    const uint32_t h = reader.peek16();
    if (h & 0x8000) {
        reader.skipBits(1);
        tablesRead = false;
        return readTables();
    }
    reader.skipBits(2);
    tablesRead = (h & 0x4000) == 0;
    return false;
}

bool LzDecoder::readLzFilterRecord() {
    const uint8_t first = static_cast<uint8_t>(reader.getBits(8));
    uint32_t size = (first & 7) + 1;
    if (size == 7) {
        size = reader.getBits(8) + 7;
    } else if (size == 8) {
        size = reader.getBits(16);
    }
    recordBytes.resize(size > 0 ? size : 1);
    uint8_t* bytes = recordBytes.data();
    for (uint32_t i = 0; i < size; i++) {
        if (reader.bytePos > reader.readTop - kRecordByteMargin && !reader.refill(stream) &&
            i + 1 != size) {
            return false;
        }
        bytes[i] = static_cast<uint8_t>(reader.getBits(8));
    }
    return filters.addFilter(first, bytes, size, windowPos, flushedPos);
}

bool LzDecoder::readPpmFilterRecord() {
    const int32_t first = ppm.decodeByte();
    if (first < 0) return false;
    uint32_t size = (first & 7) + 1;
    if (size == 7) {
        const int32_t b = ppm.decodeByte();
        if (b < 0) return false;
        size = static_cast<uint32_t>(b) + 7;
    } else if (size == 8) {
        const int32_t high = ppm.decodeByte();
        if (high < 0) return false;
        const int32_t low = ppm.decodeByte();
        if (low < 0) return false;
        size = static_cast<uint32_t>(high) * 256 + static_cast<uint32_t>(low);
    }
    recordBytes.resize(size > 0 ? size : 1);
    uint8_t* bytes = recordBytes.data();
    for (uint32_t i = 0; i < size; i++) {
        const int32_t b = ppm.decodeByte();
        if (b < 0) return false;
        bytes[i] = static_cast<uint8_t>(b);
    }
    return filters.addFilter(static_cast<uint8_t>(first), bytes, size, windowPos, flushedPos);
}

LzDecoder::RunEnd LzDecoder::runLz() {
    // Hot state lives in locals: stores into the window may alias any member.
    uint8_t* const win = window;
    const uint8_t* const in = reader.buffer;
    uint32_t pos = windowPos;
    int32_t readBorder = reader.readBorder;
    uint32_t flushed = flushedPos;

    // Bit buffer: the next avail bits of the stream at the top of bits; next is the byte
    // behind them. Bits below avail are the stream's own continuation, so a refill may OR
    // a fresh 8-byte load over them.
    uint64_t bits = 0;
    uint32_t avail = 0;
    const uint8_t* next = in;
    const auto fill = [&] {
        bits |= loadBigEndian64(next) >> avail;
        next += (63 - avail) >> 3;
        avail |= 56;
    };
    const auto skip = [&](uint32_t n) {
        bits <<= n;
        avail -= n;
    };
    const auto consumed = [&] { return static_cast<int64_t>(next - in) * 8 - avail; };
    const auto bytePos = [&] { return static_cast<int32_t>(consumed() >> 3); };
    const auto save = [&] {
        windowPos = pos;
        reader.bytePos = static_cast<int32_t>(consumed() >> 3);
        reader.bitPos = static_cast<int32_t>(consumed() & 7);
    };
    const auto load = [&] {
        pos = windowPos;
        readBorder = reader.readBorder;
        flushed = flushedPos;
        next = in + reader.bytePos;
        bits = 0;
        avail = 0;
        fill();
        skip(static_cast<uint32_t>(reader.bitPos));
    };
    const auto peek = [&]() -> uint32_t { return static_cast<uint32_t>(bits >> 48); };
    const auto getBits = [&](uint32_t n) -> uint32_t {
        const uint32_t v = static_cast<uint32_t>(bits >> (64 - n));
        skip(n);
        return v;
    };
    const auto decode = [&](const HuffmanTable& table) -> uint32_t {
        uint32_t n;
        const uint32_t s = decodePeeked(table, peek(), n);
        skip(n);
        return s;
    };
    load();

    for (;;) {
        pos &= kWindowMask;
        if (bytePos() > readBorder) {
            save();
            if (!reader.refill(stream)) return RunEnd::Stop;
            load();
        }
        if (flushed != pos && ((flushed - pos) & kWindowMask) < kFlushMargin) {
            save();
            flushWindow();
            if (writtenSize > destSize) return RunEnd::Overflow;
            load();
        }

        // At least 56 bits: enough for a symbol and the extra bits of a length.
        fill();
        const uint32_t s = decode(mainTable);
        if (s < 256) {
            win[pos++] = static_cast<uint8_t>(s);
            continue;
        }
        if (s >= 271) {
            const uint32_t i = s - 271;
            uint32_t length = kLengthBase[i] + 3u;
            if (kLengthBits[i] != 0) length += getBits(kLengthBits[i]);
            const uint32_t slot = decode(distanceTable);
            uint32_t distance = kDistanceSlots.base[slot] + 1;
            const uint32_t w = kDistanceSlots.bits[slot];
            fill();
            if (slot > 9) {
                if (w > 4) distance += getBits(w - 4) << 4;
                fill();
                if (lowDistanceRepeats > 0) {
                    lowDistanceRepeats--;
                    distance += prevLowDistance;
                } else {
                    const uint32_t low = decode(lowDistanceTable);
                    if (low == 16) {
                        lowDistanceRepeats = 15;
                        distance += prevLowDistance;
                    } else {
                        distance += low;
                        prevLowDistance = low;
                    }
                }
            } else if (w > 0) {
                distance += getBits(w);
            }
            if (distance >= 0x2000) {
                length++;
                if (distance >= 0x40000) length++;
            }
            oldDistances[3] = oldDistances[2];
            oldDistances[2] = oldDistances[1];
            oldDistances[1] = oldDistances[0];
            oldDistances[0] = distance;
            lastDistance = distance;
            lastLength = length;
            copyMatchInWindow(win, pos, length, distance);
        } else if (s >= 263) {
            const uint32_t i = s - 263;
            const uint32_t distance = kShortBase[i] + 1u + getBits(kShortBits[i]);
            oldDistances[3] = oldDistances[2];
            oldDistances[2] = oldDistances[1];
            oldDistances[1] = oldDistances[0];
            oldDistances[0] = distance;
            lastDistance = distance;
            lastLength = 2;
            copyMatchInWindow(win, pos, 2, distance);
        } else if (s >= 259) {
            const uint32_t i = s - 259;
            const uint32_t distance = oldDistances[i];
            for (uint32_t k = i; k > 0; k--) oldDistances[k] = oldDistances[k - 1];
            oldDistances[0] = distance;
            fill();
            const uint32_t t = decode(repeatLengthTable);
            uint32_t length = kLengthBase[t] + 2u;
            if (kLengthBits[t] != 0) length += getBits(kLengthBits[t]);
            lastDistance = distance;
            lastLength = length;
            copyMatchInWindow(win, pos, length, distance);
        } else if (s == 258) {
            if (lastLength != 0) copyMatchInWindow(win, pos, lastLength, lastDistance);
        } else if (s == 257) {
            save();
            if (!readLzFilterRecord()) return RunEnd::Stop;
            load();
        } else {
            save();
            if (!readEndOfBlock()) return RunEnd::Stop;
            if (blockType != BlockType::Lz) return RunEnd::NewBlock;
            load();
        }
    }
}

LzDecoder::RunEnd LzDecoder::runPpm() {
    for (;;) {
        windowPos &= kWindowMask;
        if (reader.bytePos > reader.readBorder && !reader.refill(stream)) return RunEnd::Stop;
        if (flushedPos != windowPos && ((flushedPos - windowPos) & kWindowMask) < kFlushMargin) {
            flushWindow();
            if (writtenSize > destSize) return RunEnd::Overflow;
        }
        // Plain bytes straight into the window: up to its end, while the flush margin
        // holds, and few enough that the reader's check above comes round often.
        uint32_t room = kWindowSize - windowPos;
        if (flushedPos != windowPos) {
            // Filters can hold data back inside the margin: then a byte at a time, as ever.
            const uint32_t distance = (flushedPos - windowPos) & kWindowMask;
            const uint32_t free = distance >= kFlushMargin ? distance - kFlushMargin + 1 : 1;
            if (free < room) room = free;
        }
        if (room > kPpmRun) room = kPpmRun;
        uint32_t written = 0;
        const int32_t ch = ppm.decodeRun(window + windowPos, room, escapeChar, written);
        windowPos += written;
        if (ch == -2) continue;
        if (ch < 0) return RunEnd::Stop;
        switch (ppm.decodeByte()) {  // after the escape byte
            case -1:
            case 2:
                return RunEnd::Stop;
            case 0:
                if (!readTables()) return RunEnd::Stop;
                if (blockType != BlockType::Ppm) return RunEnd::NewBlock;
                continue;
            case 3:
                if (!readPpmFilterRecord()) return RunEnd::Stop;
                continue;
            case 4: {
                uint32_t distance = 0;
                for (int i = 0; i < 3; i++) {
                    const int32_t b = ppm.decodeByte();
                    if (b < 0) return RunEnd::Stop;
                    distance = distance << 8 | static_cast<uint32_t>(b);
                }
                const int32_t length = ppm.decodeByte();
                if (length < 0) return RunEnd::Stop;
                copyMatchInWindow(window, windowPos, static_cast<uint32_t>(length) + 32,
                                  distance + 2);
                continue;
            }
            case 5: {
                const int32_t length = ppm.decodeByte();
                if (length < 0) return RunEnd::Stop;
                copyMatchInWindow(window, windowPos, static_cast<uint32_t>(length) + 4, 1);
                continue;
            }
            default:
                break;  // the escape byte itself
        }
        window[windowPos++] = static_cast<uint8_t>(ch);
    }
}

void LzDecoder::flushWindow() {
    uint32_t border = flushedPos;
    uint32_t avail = (windowPos - border) & kWindowMask;
    uint8_t* const mem = filters.pendingCount() != 0 ? filters.memory() : nullptr;
    for (uint32_t i = 0; i < filters.pendingCount();) {
        PendingFilter& f = filters.pending(i);
        if (f.nextWindow) {
            f.nextWindow = false;
            i++;
            continue;
        }
        const uint32_t start = f.blockStart;
        if (((start - border) & kWindowMask) >= avail) {
            i++;
            continue;
        }
        if (border != start) {
            writeArea(border, start);
            border = start;
            avail = (windowPos - border) & kWindowMask;
        }
        if (f.blockLength > avail) {
            for (uint32_t k = i; k < filters.pendingCount(); k++)
                filters.pending(k).nextWindow = false;
            flushedPos = border;
            return;
        }
        const uint32_t length = f.blockLength;
        const uint32_t end = (start + length) & kWindowMask;
        // Copies into the filter memory are cut at its end.
        constexpr uint32_t kMem = FilterVm::kMemorySize;
        if (start < end || end == 0) {
            memcpy(mem, window + start, length < kMem ? length : kMem);
        } else {
            const uint32_t head = kWindowSize - start;
            memcpy(mem, window + start, head < kMem ? head : kMem);
            if (head < kMem) memcpy(mem + head, window, end < kMem - head ? end : kMem - head);
        }
        uint32_t outStart;
        uint32_t outSize;
        filters.run(f, writtenSize, outStart, outSize);
        filters.removePending(i);
        while (i < filters.pendingCount()) {
            PendingFilter& g = filters.pending(i);
            if (g.blockStart != start || g.blockLength != outSize) break;
            memmove(mem, mem + outStart, outSize);
            filters.run(g, writtenSize, outStart, outSize);
            filters.removePending(i);
        }
        if (outSize != 0) stream.writeUnpacked(mem + outStart, outSize);
        writtenSize += outSize;
        border = end;
        avail = (windowPos - border) & kWindowMask;
    }
    writeArea(border, windowPos);
    flushedPos = windowPos;
}

void LzDecoder::writeArea(uint32_t from, uint32_t to) {
    if (to >= from) {
        writeData(window + from, to - from);
    } else {
        writeData(window + from, kWindowSize - from);
        writeData(window, to);
    }
}

void LzDecoder::writeData(const uint8_t* data, uint32_t size) {
    if (writtenSize >= destSize) return;
    const uint64_t room = destSize - writtenSize;
    const uint32_t count = size < room ? size : static_cast<uint32_t>(room);
    if (count != 0) stream.writeUnpacked(data, count);
    writtenSize += size;
}
