// Heap of the PPM text model: a text area that grows up from the start of one byte block,
// and 12-byte units in 38 size classes taken from the part above it. References are 32-bit
// byte offsets into the block (0 = none), so a 64-bit build carves memory exactly like a
// 32-bit one; when memory runs short is part of the stream format.
#pragma once

#include <stdint.h>

// Heap fields are little-endian whatever the host.
inline uint16_t loadLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t loadLe32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void storeLe16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void storeLe32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

// Units per size class (1, 2, 3, 4, 6, 8, 10, 12, 15, 18, 21, 24, then steps of 4 up to
// 128) and, for n = 1..128 units, the smallest class that holds them.
struct UnitClassTables {
    uint8_t indexUnits[38];
    uint8_t unitsIndex[128];
    constexpr UnitClassTables() : indexUnits(), unitsIndex() {
        int k = 0;
        uint8_t n = 0;
        for (; k < 4; k++) indexUnits[k] = n += 1;
        for (; k < 8; k++) indexUnits[k] = n += 2;
        for (; k < 12; k++) indexUnits[k] = n += 3;
        for (; k < 38; k++) indexUnits[k] = n += 4;
        k = 0;
        for (uint32_t i = 0; i < 128; i++) {
            if (indexUnits[k] < i + 1) k++;
            unitsIndex[i] = static_cast<uint8_t>(k);
        }
    }
};
inline constexpr UnitClassTables kUnitClassTables{};

class UnitAllocator {
public:
    static constexpr uint32_t kUnitSize = 12;
    static constexpr int kClassCount = 38;
    static constexpr uint32_t kMaxBlockUnits = 128;
    // Zeroed bytes behind the heap: any block reference the model accepts lies at or below
    // heapEnd, and a block has at most 128 units, so no access through an accepted
    // reference leaves the allocation, even when damaged data confused the model.
    static constexpr uint32_t kSlack = kMaxBlockUnits * kUnitSize + 2 * kUnitSize;

    UnitAllocator() = default;
    ~UnitAllocator();
    UnitAllocator(const UnitAllocator&) = delete;
    UnitAllocator& operator=(const UnitAllocator&) = delete;

    // A heap of mb megabytes (1..256), at most maxHeapSize bytes; an allocation large
    // enough is kept. A failed allocation is the fatal out-of-memory error.
    void setHeapSize(uint32_t mb);
    // The largest heap given, whatever a stream asks for: 256 MB (all a stream can ask)
    // in the installer; fuzz targets lower it so that no input maps a huge heap.
    static uint32_t maxHeapSize;
    void releaseHeap();
    bool hasHeap() const { return heap != nullptr; }
    // Empties the heap for a fresh model.
    void resetHeap();

    // Each returns a block reference, or 0 when the heap is full.
    uint32_t takeContextUnit();
    uint32_t takeUnits(int cls);
    // A block of n + 1 units holding the first n units of block; 0 leaves block as it was.
    uint32_t growBlock(uint32_t block, uint32_t n);
    // A block of m < n units holding the first m units of block.
    uint32_t shrinkBlock(uint32_t block, uint32_t n, uint32_t m);
    void releaseBlock(uint32_t block, uint32_t n) { pushFree(block, classOf(n)); }

    // Size class of a block of n = 1..128 units, and units of a class.
    static int classOf(uint32_t n) { return kUnitClassTables.unitsIndex[n - 1]; }
    static uint32_t unitsOf(int cls) { return kUnitClassTables.indexUnits[cls]; }

    uint8_t* heap = nullptr;
    uint32_t heapSize = 0;  // S: megabytes times 1048576; 0 without a heap
    uint32_t heapEnd = 0;   // S / 12 * 12; contexts above it are invalid
    uint32_t textPos = 0;
    uint32_t unitsStart = 0;
    uint32_t loUnit = 0;
    uint32_t hiUnit = 0;

    // For tests: the head of a free list, and the number of blocks on it.
    uint32_t freeHead(int cls) const { return freeLists[cls]; }
    uint32_t freeCount(int cls) const;
    uint8_t mergeCountdown = 0;

private:
    uint32_t load32(uint32_t at) const { return loadLe32(heap + at); }
    void store32(uint32_t at, uint32_t v) { storeLe32(heap + at, v); }
    uint16_t load16(uint32_t at) const { return loadLe16(heap + at); }
    void store16(uint32_t at, uint16_t v) { storeLe16(heap + at, v); }

    void pushFree(uint32_t block, int cls) {
        store32(block, freeLists[cls]);
        freeLists[cls] = block;
    }
    uint32_t popFree(int cls);
    uint32_t takeUnitsSlow(int cls);
    void splitFreeBlock(uint32_t block, int oldCls, int newCls);
    void mergeFreeBlocks();

    uint32_t freeLists[kClassCount] = {};
    uint32_t allocSize = 0;
};
