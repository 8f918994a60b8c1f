// Filter records, program identification and the seven standard transforms.
#include "unpack/filter_vm.h"

#include <string.h>

#include "base/crc32.h"
#include "base/memory.h"
#include "unpack/lz_code_tables.h"

namespace {

// The memory has spare bytes behind kMemorySize so that a 32-bit access at the last
// address stays inside.
constexpr uint32_t kMemorySpare = 4;
// Bytecode of this size or more is rejected by addFilter, with its pending entry removed.
constexpr uint32_t kMaxCodeSize = 0x10000;
// User global data of this size or more rejects the record the same way.
constexpr uint32_t kMaxUserData = 0x10000;
// Static data of this size or more is not copied into memory by run at all.
constexpr uint32_t kStaticDataLimit = 0x2000;

// A recognised bytecode: it matches only when both its exact length and its CRC-32 are equal.
struct StandardProgram {
    uint32_t length;
    uint32_t crc;
    StandardFilter transform;
};
// Lookup keys for identifyFilter; a program matching no entry gets StandardFilter::None.
const StandardProgram kStandardPrograms[] = {
    {53, 0xAD576887, StandardFilter::X86Calls}, {57, 0x3CD7E57E, StandardFilter::X86CallsJumps},
    {120, 0x3769893F, StandardFilter::Itanium}, {29, 0x0E06077D, StandardFilter::Delta},
    {149, 0x1C2C5DC8, StandardFilter::Rgb},     {216, 0xBC85E701, StandardFilter::Audio},
    {40, 0x46B9C560, StandardFilter::Unescape},
};

// Little-endian and byte by byte, so no alignment is needed: bytes 01 02 03 04 give 0x04030201.
uint32_t loadLe32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void storeLe32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

// A private reader never leaves its buffer: past the end every field reads as 0.
// Below kBufferSize one number takes at most 5 bytes, which the read slack covers.
static_assert(BitReader::kReadSlack >= 6, "a number read at the last byte needs 6 bytes");
// Exhausted only at the buffer's end, not at readTop: between readTop and kBufferSize the zeroed
// tail already reads as 0.
bool readerExhausted(const BitReader& reader) { return reader.bytePos >= BitReader::kBufferSize; }

uint32_t readNumber(BitReader& reader) {
    return readerExhausted(reader) ? 0 : FilterVm::readVarNumber(reader);
}

// Eight bits from the current bit position, which need not be a byte boundary.
uint8_t readByte(BitReader& reader) {
    if (readerExhausted(reader)) return 0;
    const uint32_t v = reader.peek16() >> 8;
    reader.skipBits(8);
    return static_cast<uint8_t>(v);
}

// x86 relative call (and jump) operands were made absolute; make them relative again.
void undoX86(uint8_t* mem, uint32_t size, uint32_t filePos, bool jumps) {
    // Absolute operand values below this bound are turned back into relative ones; negative ones
    // may be moved by it.
    constexpr uint32_t kFileSize = 0x1000000;
    // A block that would reach the global area is left unchanged.
    if (size >= FilterVm::kGlobalAddress) return;
    // The bound keeps the four operand bytes of an opcode found at i inside the block; with size
    // below 5 nothing runs.
    for (int32_t i = 0; i < static_cast<int32_t>(size) - 4;) {
        const uint8_t b = mem[i++];
        if (b != 0xE8 && !(jumps && b == 0xE9)) continue;
        // The operand's position in the file, wrapping modulo 2^32.
        const uint32_t offset = static_cast<uint32_t>(i) + filePos;
        const uint32_t a = loadLe32(mem + i);
        // A negative value that becomes non-negative with offset added gets kFileSize added: a =
        // 0xFFFFFFF0 with offset 100 stores 0x00FFFFF0.
        if (a & 0x80000000) {
            if (((a + offset) & 0x80000000) == 0) storeLe32(mem + i, a + kFileSize);
        } else if (a < kFileSize) {
            storeLe32(mem + i, a - offset);
        }
        // The operand is skipped so its bytes are not tested as opcodes.
        i += 4;
    }
}

// count bits from bit pos of little-endian bytes; the 32-bit read starts at byte pos / 8, so (pos
// & 7) + count must not exceed 32, which holds for count 20.
uint32_t bundleBits(const uint8_t* bundle, uint32_t pos, uint32_t count) {
    return (loadLe32(bundle + pos / 8) >> (pos & 7)) & ((1u << count) - 1);
}

// Writes value into the same bit window, leaving the other bits of the four bytes as they were.
void setBits(uint8_t* bundle, uint32_t pos, uint32_t count, uint32_t value) {
    const uint32_t shift = pos & 7;
    const uint32_t mask = ((1u << count) - 1) << shift;
    const uint32_t old = loadLe32(bundle + pos / 8);
    storeLe32(bundle + pos / 8, (old & ~mask) | ((value << shift) & mask));
}

void undoItanium(uint8_t* mem, uint32_t size, uint32_t filePos) {
    // Indexed by the bundle's template minus 16; bit s of an entry selects slot s for examination.
    static const uint8_t kMasks[16] = {4, 4, 6, 6, 0, 0, 7, 7, 4, 4, 0, 0, 4, 4, 0, 0};
    if (size >= FilterVm::kGlobalAddress) return;
    // Bundles are 16 bytes, so filePos / 16 numbers the block's first bundle.
    uint32_t bundleNumber = filePos >> 4;
    // Fields are read as 32-bit words that may reach 3 bytes past the bundle; i < size - 21
    // keeps them inside the block.
    for (int32_t i = 0; i < static_cast<int32_t>(size) - 21; i += 16, bundleNumber++) {
        uint8_t* bundle = mem + i;
        // The template is the low 5 bits; templates below 16 select no slots.
        const int32_t t = (bundle[0] & 0x1F) - 16;
        if (t < 0) continue;
        const uint32_t mask = kMasks[t];
        for (uint32_t slot = 0; slot < 3; slot++) {
            if ((mask & (1u << slot)) == 0) continue;
            // Slots are 41 bits wide after the 5-bit template: slot 2 starts at bit 87.
            const uint32_t p = slot * 41 + 5;
            // Only a slot whose 4 bits at p + 37 equal 5 is changed.
            if (bundleBits(bundle, p + 37, 4) != 5) continue;
            const uint32_t field = bundleBits(bundle, p + 13, 20);
            // The 20-bit field has the bundle number subtracted modulo 2^20: field 0x10 in bundle
            // 0x20 becomes 0xFFFF0.
            setBits(bundle, p + 13, 20, (field - bundleNumber) & 0xFFFFF);
        }
    }
}

// Channels past size write nothing, so the loop stops there: a hostile count costs nothing.
void undoDelta(uint8_t* mem, uint32_t size, uint32_t channels) {
    // Output starts at size, directly behind the input; run takes its length from +0x1C, which
    // holds the length copied from the global data.
    storeLe32(mem + FilterVm::kGlobalAddress + 0x20, size);
    // Input and output together need 2 * size bytes below the global area.
    if (size >= FilterVm::kGlobalAddress / 2) return;
    uint32_t src = 0;
    // Input is read in sequence, channel after channel, and written with stride channels: size 6
    // with 2 channels writes 6, 8, 10 then 7, 9, 11 from sources 0 to 5.
    for (uint32_t ch = 0; ch < channels && ch < size; ch++) {
        uint8_t prev = 0;
        for (uint32_t d = size + ch; d < 2 * size; d += channels) {
            // Each output byte is the previous output of the same channel minus the stored byte,
            // modulo 256.
            prev = static_cast<uint8_t>(prev - mem[src++]);
            mem[d] = prev;
            if (channels > size) break;  // the next step would leave the block
        }
    }
}

int32_t absolute(int32_t v) { return v < 0 ? -v : v; }

void undoRgb(uint8_t* mem, uint32_t size, uint32_t r0, uint32_t posR) {
    // Output is placed behind the input as in undoDelta.
    storeLe32(mem + FilterVm::kGlobalAddress + 0x20, size);
    if (size >= FilterVm::kGlobalAddress / 2) return;
    uint8_t* dst = mem + size;
    // width may be anything; the upper row index is computed exactly and used only when it
    // is at least 3, so it lies in [3, i + 3] and inside the area behind the block.
    const int64_t width = static_cast<int64_t>(r0) - 3;
    uint32_t src = 0;
    for (uint32_t ch = 0; ch < 3; ch++) {
        uint32_t prev = 0;
        for (uint32_t i = ch; i < size; i += 3) {
            uint32_t prediction = prev;
            const int64_t up = static_cast<int64_t>(i) - width;
            // In the first row, where up is below 3, the prediction is the channel's previous
            // byte.
            if (up >= 3) {
                const int32_t u = dst[up];
                const int32_t ul = dst[up - 3];
                // Like the PNG Paeth predictor: of left, up and upper-left, the one nearest to
                // left + up - upper-left, ties going to left, then up.
                const int32_t pred = static_cast<int32_t>(prev) + u - ul;
                const int32_t pa = absolute(pred - static_cast<int32_t>(prev));
                const int32_t pb = absolute(pred - u);
                const int32_t pc = absolute(pred - ul);
                if (pa <= pb && pa <= pc) {
                    prediction = prev;
                } else if (pb <= pc) {
                    prediction = static_cast<uint32_t>(u);
                } else {
                    prediction = static_cast<uint32_t>(ul);
                }
            }
            // The stored byte is subtracted from the prediction modulo 256.
            prev = (prediction - mem[src++]) & 0xFF;
            dst[i] = static_cast<uint8_t>(prev);
        }
    }
    // From posR, green (the middle byte of each triple) is added back to the bytes beside it; i <
    // size - 2 keeps i + 2 inside the output.
    for (int64_t i = posR; i < static_cast<int64_t>(size) - 2; i += 3) {
        const uint8_t g = dst[i + 1];
        dst[i] = static_cast<uint8_t>(dst[i] + g);
        dst[i + 2] = static_cast<uint8_t>(dst[i + 2] + g);
    }
}

// A per-channel adaptive predictor whose weights k1 to k3 are retuned from the errors seen.
void undoAudio(uint8_t* mem, uint32_t size, uint32_t channels) {
    storeLe32(mem + FilterVm::kGlobalAddress + 0x20, size);
    if (size >= FilterVm::kGlobalAddress / 2) return;
    uint8_t* dst = mem + size;
    uint32_t src = 0;
    for (uint32_t ch = 0; ch < channels && ch < size; ch++) {
        uint32_t prevByte = 0;
        // d1 to d3 are the recent output deltas the weights multiply; dif[j] sums the error that
        // one change to one weight would have left.
        int32_t prevDelta = 0, d1 = 0, d2 = 0, d3 = 0, k1 = 0, k2 = 0, k3 = 0;
        uint32_t dif[7] = {};
        uint32_t n = 0;
        for (uint32_t i = ch; i < size; n++) {
            d3 = d2;
            d2 = prevDelta - d1;
            d1 = prevDelta;
            // Computed in unsigned arithmetic so overflow wraps; the prediction is the sum divided
            // by 8, modulo 256.
            const uint32_t sum = 8 * prevByte + static_cast<uint32_t>(k1 * d1) +
                                 static_cast<uint32_t>(k2 * d2) + static_cast<uint32_t>(k3 * d3);
            const uint32_t pred = (sum >> 3) & 0xFF;
            const uint32_t cur = mem[src++];
            const uint32_t out = (pred - cur) & 0xFF;
            dst[i] = static_cast<uint8_t>(out);
            // The signed change between this output byte and the previous one.
            prevDelta = static_cast<int8_t>(static_cast<uint8_t>(out - prevByte));
            prevByte = out;
            // The stored byte as a signed value times 8 is the error scale the dif sums compare.
            const int32_t d = static_cast<int8_t>(static_cast<uint8_t>(cur)) * 8;
            dif[0] += static_cast<uint32_t>(absolute(d));
            dif[1] += static_cast<uint32_t>(absolute(d - d1));
            dif[2] += static_cast<uint32_t>(absolute(d + d1));
            dif[3] += static_cast<uint32_t>(absolute(d - d2));
            dif[4] += static_cast<uint32_t>(absolute(d + d2));
            dif[5] += static_cast<uint32_t>(absolute(d - d3));
            dif[6] += static_cast<uint32_t>(absolute(d + d3));
            // At n = 0, 32, 64 and so on, the smallest sum picks the weight change and all sums
            // restart at 0.
            if ((n & 31) == 0) {
                uint32_t best = 0;
                uint32_t minDif = dif[0];
                dif[0] = 0;
                for (uint32_t j = 1; j < 7; j++) {
                    if (dif[j] < minDif) {
                        minDif = dif[j];
                        best = j;
                    }
                    dif[j] = 0;
                }
                // best 0 keeps the weights; the checks keep each weight within [-17, 16].
                switch (best) {
                    case 1:
                        if (k1 >= -16) k1--;
                        break;
                    case 2:
                        if (k1 < 16) k1++;
                        break;
                    case 3:
                        if (k2 >= -16) k2--;
                        break;
                    case 4:
                        if (k2 < 16) k2++;
                        break;
                    case 5:
                        if (k3 >= -16) k3--;
                        break;
                    case 6:
                        if (k3 < 16) k3++;
                        break;
                    default:
                        break;
                }
            }
            if (channels > size - i) break;  // the next step would leave the block
            i += channels;
        }
    }
}

// Byte 2 escapes the next byte: 2 2 gives 2, 2 x gives x - 32; bytes 41 02 02 02 61 decode to 41
// 02 41.
void undoEscapes(uint8_t* mem, uint32_t size) {
    // Output goes behind the input and is never longer, so 2 * size must stay below the global
    // area.
    if (size >= FilterVm::kGlobalAddress / 2) return;
    uint32_t src = 0;
    uint32_t dst = size;
    while (src < size) {
        uint8_t b = mem[src++];
        if (b == 2) {
            b = mem[src++];
            if (b != 2) b = static_cast<uint8_t>(b - 32);
        }
        mem[dst++] = b;
    }
    // The output length at +0x1C may be smaller than size, by one for each escape.
    storeLe32(mem + FilterVm::kGlobalAddress + 0x1C, dst - size);
    storeLe32(mem + FilterVm::kGlobalAddress + 0x20, size);
}

}  // namespace

// The checksum covers the whole bytecode, then the table is searched for both length and checksum.
StandardFilter identifyFilter(const uint8_t* code, uint32_t size) {
    const uint32_t crc = Crc32::checksumOf(code, size);
    for (const StandardProgram& p : kStandardPrograms) {
        if (p.length == size && p.crc == crc) return p.transform;
    }
    return StandardFilter::None;
}

ByteArray::~ByteArray() { MemFree(bytes); }

// Grown bytes are zeroed; a size of 0 frees the storage; a failed reallocation goes to
// OutOfMemory.
void ByteArray::resize(uint32_t newSize) {
    if (newSize == count) return;
    if (newSize == 0) {
        MemFree(bytes);
        bytes = nullptr;
        count = 0;
        return;
    }
    uint8_t* grown = static_cast<uint8_t*>(MemRealloc(bytes, newSize));
    if (grown == nullptr) OutOfMemory();
    if (newSize > count) memset(grown + count, 0, newSize - count);
    bytes = grown;
    count = newSize;
}

FilterVm::FilterVm() = default;

FilterVm::~FilterVm() {
    discardAll();
    MemFree(programs);
    MemFree(oldLengths);
    MemFree(pendingList);
    MemFree(mem);
}

// Deletes every program and pending filter but keeps the pointer arrays and their capacity;
// lastFilter restarts at 0.
void FilterVm::discardAll() {
    for (uint32_t i = 0; i < programCount; i++) delete programs[i];
    for (uint32_t i = 0; i < pendingTotal; i++) delete pendingList[i];
    programCount = 0;
    pendingTotal = 0;
    lastFilter = 0;
}

// Allocated on first use, so a run without filters never allocates the memory.
uint8_t* FilterVm::memory() {
    if (mem == nullptr) {
        // Zeroed once, so that reads of never-written memory are at least repeatable.
        mem = static_cast<uint8_t*>(MemAllocZeroedOrDie(kMemorySize + kMemorySpare));
    }
    return mem;
}

// index must be below pendingTotal; later entries move down one place, keeping their order.
void FilterVm::removePending(uint32_t index) {
    delete pendingList[index];
    memmove(pendingList + index, pendingList + index + 1,
            (pendingTotal - index - 1) * sizeof(pendingList[0]));
    pendingTotal--;
}

// Undoes the entry addFilter has just appended when the rest of its record is rejected.
void FilterVm::removeLastPending() { removePending(pendingTotal - 1); }

// The top two bits choose the form: 00 gives 4 bits in 6, 01 gives 8 bits in 10 (0x5540 gives
// 0x55), 10 gives 16 bits and 11 gives 32 bits after the tag.
uint32_t FilterVm::readVarNumber(BitReader& reader) {
    const uint32_t v = reader.peek16();
    switch (v & 0xC000) {
        case 0:
            reader.skipBits(6);
            return (v >> 10) & 15;
        case 0x4000:
            // An 8-bit form whose upper four bits are zero instead takes 14 bits and yields
            // 0xFFFFFF00 plus the next byte.
            if ((v & 0x3C00) == 0) {
                reader.skipBits(14);
                return 0xFFFFFF00 | ((v >> 2) & 0xFF);
            }
            reader.skipBits(10);
            return (v >> 6) & 0xFF;
        case 0x8000: {
            reader.skipBits(2);
            const uint32_t low = reader.peek16();
            reader.skipBits(16);
            return low;
        }
        default: {
            reader.skipBits(2);
            const uint32_t high = reader.peek16();
            reader.skipBits(16);
            const uint32_t low = reader.peek16();
            reader.skipBits(16);
            return high << 16 | low;
        }
    }
}

// The first byte must be the XOR of the others; otherwise the program has no transform and no
// static data.
void FilterVm::prepareProgram(FilterProgram& program, const uint8_t* code, uint32_t size) {
    program.transform = StandardFilter::None;
    program.staticData.resize(0);
    uint8_t check = 0;
    // Example: code 03 01 02 passes, since 01 XOR 02 is 03.
    for (uint32_t i = 1; i < size; i++) check ^= code[i];
    if (size == 0 || check != code[0]) return;  // a program that returns at once
    program.transform = identifyFilter(code, size);
    if (program.transform != StandardFilter::None) return;

    // Any other program runs no transform; of its bytecode only the static data can be
    // seen (behind the global area, in blocks long enough to overlap it).
    BitReader& reader = codeReader;
    reader.setData(code, size);
    const int32_t end =
        static_cast<int32_t>(size < BitReader::kBufferSize ? size : BitReader::kBufferSize);
    // After the check byte, one flag bit says whether static data follows.
    reader.skipBits(8);
    const uint32_t f = reader.peek16();
    reader.skipBits(1);
    if ((f & 0x8000) == 0) return;
    // The count is capped by the bytes left; a number of 0xFFFFFFFF wraps the count to 0.
    const uint32_t count = readNumber(reader) + 1;
    const uint32_t room = reader.bytePos < end ? static_cast<uint32_t>(end - reader.bytePos) : 0;
    const uint32_t n = count < room ? count : room;
    program.staticData.resize(n);
    uint32_t got = 0;
    while (got < n && reader.bytePos < end) program.staticData.data()[got++] = readByte(reader);
    program.staticData.resize(got);
}

// Flag bits of `first`: 0x80 program number, 0x40 offset plus 258, 0x20 block length, 0x10
// register mask, 0x08 user global data.
bool FilterVm::addFilter(uint8_t first, const uint8_t* bytes, uint32_t size, uint32_t windowPos,
                         uint32_t flushedPos) {
    (void)memory();
    BitReader& reader = recordReader;
    reader.setData(bytes, size);

    // Without an explicit number the record reuses the last program; explicit numbers are
    // one-based.
    uint32_t number = lastFilter;
    if (first & 0x80) {
        number = readNumber(reader);
        // Number 0 discards every program and pending filter, so the record starts program 0 anew.
        if (number == 0) {
            discardAll();
        } else {
            number--;
        }
    }
    // Only an existing program or exactly the next one may be named: with 3 programs, 3 makes a
    // new one and 4 fails.
    if (number > programCount) return false;
    lastFilter = number;

    const bool isNew = number == programCount;
    if (isNew) {
        if (programCount >= kMaxFilters) return false;
        if (programCount == programCapacity) {
            // Capacity grows 0, 32, 72, 122; both arrays share it.
            const uint32_t capacity = programCapacity + programCapacity / 4 + 32;
            auto* grownPrograms =
                static_cast<FilterProgram**>(MemRealloc(programs, capacity * sizeof(programs[0])));
            if (grownPrograms == nullptr) OutOfMemory();
            programs = grownPrograms;
            auto* grownLengths =
                static_cast<uint32_t*>(MemRealloc(oldLengths, capacity * sizeof(oldLengths[0])));
            if (grownLengths == nullptr) OutOfMemory();
            oldLengths = grownLengths;
            programCapacity = capacity;
        }
        // Until its bytecode is read the program does nothing.
        programs[programCount] = new FilterProgram;
        oldLengths[programCount] = 0;
        programCount++;
    } else {
        // A reused program counts its executions, which the filter receives in r5 and at +0x2C.
        programs[number]->execCount++;
    }
    FilterProgram& program = *programs[number];

    if (pendingTotal >= kMaxFilters) return false;
    if (pendingTotal == pendingCapacity) {
        const uint32_t capacity = pendingCapacity + pendingCapacity / 4 + 32;
        auto* grown = static_cast<PendingFilter**>(
            MemRealloc(pendingList, capacity * sizeof(pendingList[0])));
        if (grown == nullptr) OutOfMemory();
        pendingList = grown;
        pendingCapacity = capacity;
    }
    // Appended last, which removeLastPending relies on when the record is rejected below.
    PendingFilter& p = *(pendingList[pendingTotal++] = new PendingFilter);
    p.program = number;
    p.execCount = program.execCount;

    uint32_t offset = readNumber(reader);
    if (first & 0x40) offset += 258;
    // The block's start wraps within the window.
    p.blockStart = (windowPos + offset) & kWindowMask;
    // Without an explicit length, the last length given to this program is reused, 0 for a new
    // one.
    p.blockLength = (first & 0x20) ? readNumber(reader) : oldLengths[number];
    // True when flushedPos lies ahead of windowPos by at most offset in the window: windowPos 100,
    // flushedPos 150 and offset 60 give true, offset 40 false; equal positions give false.
    p.nextWindow = flushedPos != windowPos && ((flushedPos - windowPos) & kWindowMask) <= offset;
    oldLengths[number] = p.blockLength;

    // Defaults for r3 to r5; the mask below may replace any of r0 to r6.
    p.initR[3] = kGlobalAddress;
    p.initR[4] = p.blockLength;
    p.initR[5] = p.execCount;
    if ((first & 0x10) && !readerExhausted(reader)) {
        // Seven bits: bit i set means r[i] is read from the record.
        const uint32_t mask = reader.peek16() >> 9;
        reader.skipBits(7);
        for (int i = 0; i < 7; i++) {
            if (mask & (1u << i)) p.initR[i] = readNumber(reader);
        }
    }

    // Only a new program reads bytecode; a reused one keeps what it already prepared.
    if (isNew) {
        const uint32_t codeSize = readNumber(reader);
        if (codeSize == 0 || codeSize >= kMaxCodeSize) {
            removeLastPending();
            return false;
        }
        ByteArray code;
        code.resize(codeSize);
        // Bytes past the record's end read as 0.
        for (uint32_t i = 0; i < codeSize; i++) code.data()[i] = readByte(reader);
        prepareProgram(program, code.data(), codeSize);
    }

    // Fixed part: r0 to r6 at 0 to 0x18, block length at 0x1C, exec count at 0x2C; run fills 0x24
    // and 0x28 with the file position.
    p.globalData.resize(kFixedGlobalSize);
    uint8_t* global = p.globalData.data();
    for (int i = 0; i < 7; i++) storeLe32(global + i * 4, p.initR[i]);
    storeLe32(global + 0x1C, p.blockLength);
    storeLe32(global + 0x2C, p.execCount);

    // User data follows the fixed part in the same array.
    if (first & 0x08) {
        const uint32_t dataSize = readNumber(reader);
        if (dataSize >= kMaxUserData) {
            removeLastPending();
            return false;
        }
        p.globalData.resize(kFixedGlobalSize + dataSize);
        uint8_t* user = p.globalData.data() + kFixedGlobalSize;
        for (uint32_t i = 0; i < dataSize; i++) user[i] = readByte(reader);
    }
    return true;
}

// Copies global and static data to kGlobalAddress, applies the transform to memory from address 0,
// then reads the output range from +0x20 (start) and +0x1C (size).
void FilterVm::run(PendingFilter& filter, uint64_t filePos, uint32_t& outStart, uint32_t& outSize) {
    uint8_t* m = memory();
    // r6 gets only the low 32 bits of the file position; the global area holds both halves.
    filter.initR[6] = static_cast<uint32_t>(filePos);
    uint8_t* global = filter.globalData.data();
    storeLe32(global + 0x24, static_cast<uint32_t>(filePos));
    storeLe32(global + 0x28, static_cast<uint32_t>(filePos >> 32));

    uint32_t r[8];
    memcpy(r, filter.initR, sizeof(filter.initR));
    r[7] = kMemorySize;

    const FilterProgram& program = *programs[filter.program];
    uint32_t globalSize = filter.globalData.size();
    // Global data beyond kGlobalSize is not copied.
    if (globalSize > kGlobalSize) globalSize = kGlobalSize;
    memcpy(m + kGlobalAddress, global, globalSize);
    uint32_t staticSize = program.staticData.size();
    // Static data at or above the limit is dropped entirely; smaller data is cut to the room left
    // after the global data.
    if (staticSize >= kStaticDataLimit) staticSize = 0;
    if (staticSize > kGlobalSize - globalSize) staticSize = kGlobalSize - globalSize;
    if (staticSize != 0)
        memcpy(m + kGlobalAddress + globalSize, program.staticData.data(), staticSize);

    // r4 is the block size, r6 the file position; r0 is the channel count or row width and r1 the
    // position of red.
    switch (program.transform) {
        case StandardFilter::X86Calls:
            undoX86(m, r[4], r[6], false);
            break;
        case StandardFilter::X86CallsJumps:
            undoX86(m, r[4], r[6], true);
            break;
        case StandardFilter::Itanium:
            undoItanium(m, r[4], r[6]);
            break;
        case StandardFilter::Delta:
            undoDelta(m, r[4], r[0]);
            break;
        case StandardFilter::Rgb:
            undoRgb(m, r[4], r[0], r[1]);
            break;
        case StandardFilter::Audio:
            undoAudio(m, r[4], r[0]);
            break;
        case StandardFilter::Unescape:
            undoEscapes(m, r[4]);
            break;
        case StandardFilter::None:
            break;
    }

    // For x86, Itanium and no transform, nothing writes these fields, so they come from the copied
    // global data: start 0 and the block length, the block used in place.
    outStart = loadLe32(m + kGlobalAddress + 0x20) & kMemoryMask;
    outSize = loadLe32(m + kGlobalAddress + 0x1C) & kMemoryMask;
    // A range reaching kMemorySize gives an empty output at 0.
    if (outStart + outSize >= kMemorySize) outStart = outSize = 0;
}
