// Filters of the method-29 stream: the records that attach a program to a window block,
// the programs (recognised by length and CRC-32 of their bytecode) and the machine memory
// in which the seven standard transforms run.
#pragma once

#include <stdint.h>

#include "unpack/bit_reader.h"

enum class StandardFilter : uint8_t {
    None,
    X86Calls,
    X86CallsJumps,
    Itanium,
    Delta,
    Rgb,
    Audio,
    Unescape
};

// Which standard transform a bytecode is, by its length and CRC-32; None for any other.
StandardFilter identifyFilter(const uint8_t* code, uint32_t size);

// A heap byte array; a failed allocation is the fatal out-of-memory error.
class ByteArray {
public:
    ByteArray() = default;
    ~ByteArray();
    ByteArray(const ByteArray&) = delete;
    ByteArray& operator=(const ByteArray&) = delete;
    void resize(uint32_t newSize);  // new bytes are zero
    uint8_t* data() { return bytes; }
    const uint8_t* data() const { return bytes; }
    uint32_t size() const { return count; }

private:
    uint8_t* bytes = nullptr;
    uint32_t count = 0;
};

struct FilterProgram {
    // None for a program whose commands all do nothing (also a failed check byte).
    StandardFilter transform = StandardFilter::None;
    ByteArray staticData;
    uint32_t execCount = 0;
};

struct PendingFilter {
    uint32_t blockStart = 0;
    uint32_t blockLength = 0;
    uint32_t execCount = 0;
    // The block starts in data that the next pass over the window writes.
    bool nextWindow = false;
    uint32_t initR[7] = {};
    ByteArray globalData;
    uint32_t program = 0;  // index in the program list; programs outlive their pending filters
};

class FilterVm {
public:
    static constexpr uint32_t kMemorySize = 0x40000;
    static constexpr uint32_t kMemoryMask = kMemorySize - 1;
    static constexpr uint32_t kGlobalAddress = 0x3C000;
    static constexpr uint32_t kGlobalSize = 0x2000;
    static constexpr uint32_t kFixedGlobalSize = 0x40;
    // Hostile streams cannot grow the lists without end; real streams use a handful.
    static constexpr uint32_t kMaxFilters = 8192;

    FilterVm();
    ~FilterVm();
    FilterVm(const FilterVm&) = delete;
    FilterVm& operator=(const FilterVm&) = delete;

    // Forgets every program, pending filter and old block length.
    void discardAll();

    // Parses one filter record (first byte, then size bytes) made while the window stands
    // at windowPos with output flushed up to flushedPos. False: the record is unusable and
    // decoding stops; no pending filter is left behind for it.
    [[nodiscard]] bool addFilter(uint8_t first, const uint8_t* bytes, uint32_t size,
                                 uint32_t windowPos, uint32_t flushedPos);

    uint32_t pendingCount() const { return pendingTotal; }
    PendingFilter& pending(uint32_t index) { return *pendingList[index]; }
    // Removes one pending filter; the later ones move up, keeping their order.
    void removePending(uint32_t index);

    // kMemorySize bytes plus spare; the block to filter is copied to address 0 before run().
    uint8_t* memory();
    // Runs a pending filter on the block at address 0 as data at file position filePos.
    // The output is memory()[outStart, outStart + outSize), always inside the memory.
    void run(PendingFilter& filter, uint64_t filePos, uint32_t& outStart, uint32_t& outSize);

    // The variable-length numbers of filter records and bytecode.
    static uint32_t readVarNumber(BitReader& reader);

private:
    void prepareProgram(FilterProgram& program, const uint8_t* code, uint32_t size);
    void removeLastPending();

    uint8_t* mem = nullptr;
    FilterProgram** programs = nullptr;
    uint32_t programCount = 0;
    uint32_t* oldLengths = nullptr;  // one per program
    PendingFilter** pendingList = nullptr;
    uint32_t pendingTotal = 0;
    uint32_t programCapacity = 0;
    uint32_t pendingCapacity = 0;
    uint32_t lastFilter = 0;
    BitReader recordReader;
    BitReader codeReader;
};
