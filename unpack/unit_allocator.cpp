// Carving, reuse and merging of the PPM heap's units.
#include "unpack/unit_allocator.h"

#include <string.h>

#include "base/memory.h"
#include "base/os.h"

uint32_t UnitAllocator::maxHeapSize = 256 << 20;

UnitAllocator::~UnitAllocator() { releaseHeap(); }

void UnitAllocator::setHeapSize(uint32_t mb) {
    const uint32_t size = mb << 20 < maxHeapSize ? mb << 20 : maxHeapSize;
    const uint32_t end = size / kUnitSize * kUnitSize;
    const uint32_t bytes = end + kUnitSize + kSlack;
    if (bytes > allocSize) {
        releaseHeap();
        heap = static_cast<uint8_t*>(MemAlloc(bytes));
        if (heap == nullptr) OutOfMemory();
        // The model reaches all over the heap for every symbol.
        os::HintRandomAccess(heap, bytes);
        allocSize = bytes;
    }
    // The bytes above S are never written while this size holds; zero they keep a merge
    // from taking them for a free block, and they make reads through damaged references
    // deterministic.
    memset(heap + end, 0, bytes - end);
    heapSize = size;
    heapEnd = end;
    resetHeap();
}

void UnitAllocator::releaseHeap() {
    MemFree(heap);
    heap = nullptr;
    heapSize = 0;
    heapEnd = 0;
    allocSize = 0;
    textPos = unitsStart = loUnit = hiUnit = 0;
    memset(freeLists, 0, sizeof(freeLists));
}

void UnitAllocator::resetHeap() {
    memset(freeLists, 0, sizeof(freeLists));
    textPos = 0;
    const uint32_t size2 = kUnitSize * (heapSize / 8 / kUnitSize * 7);
    const uint32_t size1 = heapSize - size2;
    unitsStart = loUnit = size1;
    hiUnit = loUnit + size2;
    mergeCountdown = 0;
}

uint32_t UnitAllocator::freeCount(int cls) const {
    uint32_t n = 0;
    for (uint32_t b = freeLists[cls]; b != 0 && n <= heapSize / kUnitSize; b = load32(b)) n++;
    return n;
}

uint32_t UnitAllocator::popFree(int cls) {
    const uint32_t block = freeLists[cls];
    const uint32_t next = load32(block);
    // A link the model overwrote (damaged data only) ends the list instead of leading
    // outside the heap.
    freeLists[cls] = next <= heapEnd ? next : 0;
    return block;
}

uint32_t UnitAllocator::takeContextUnit() {
    if (hiUnit != loUnit) return hiUnit -= kUnitSize;
    if (freeLists[0] != 0) return popFree(0);
    return takeUnitsSlow(0);
}

uint32_t UnitAllocator::takeUnits(int cls) {
    if (freeLists[cls] != 0) return popFree(cls);
    const uint32_t bytes = kUnitSize * unitsOf(cls);
    if (bytes <= hiUnit - loUnit) {
        const uint32_t block = loUnit;
        loUnit += bytes;
        return block;
    }
    return takeUnitsSlow(cls);
}

uint32_t UnitAllocator::takeUnitsSlow(int cls) {
    if (mergeCountdown == 0) {
        mergeCountdown = 255;
        mergeFreeBlocks();
        if (freeLists[cls] != 0) return popFree(cls);
    }
    for (int i = cls + 1; i < kClassCount; i++) {
        if (freeLists[i] != 0) {
            const uint32_t block = popFree(i);
            splitFreeBlock(block, i, cls);
            return block;
        }
    }
    mergeCountdown--;
    const uint32_t bytes = kUnitSize * unitsOf(cls);
    if (unitsStart - textPos > bytes) {
        unitsStart -= bytes;
        return unitsStart;
    }
    return 0;
}

void UnitAllocator::splitFreeBlock(uint32_t block, int oldCls, int newCls) {
    uint32_t diff = unitsOf(oldCls) - unitsOf(newCls);
    uint32_t p = block + kUnitSize * unitsOf(newCls);
    int i = classOf(diff);
    if (unitsOf(i) != diff) {
        i--;
        pushFree(p, i);
        p += kUnitSize * unitsOf(i);
        diff -= unitsOf(i);
    }
    pushFree(p, classOf(diff));
}

uint32_t UnitAllocator::growBlock(uint32_t block, uint32_t n) {
    const int i0 = classOf(n);
    const int i1 = classOf(n + 1);
    if (i0 == i1) return block;
    const uint32_t grown = takeUnits(i1);
    if (grown != 0) {
        memmove(heap + grown, heap + block, kUnitSize * n);
        pushFree(block, i0);
    }
    return grown;
}

uint32_t UnitAllocator::shrinkBlock(uint32_t block, uint32_t n, uint32_t m) {
    const int i0 = classOf(n);
    const int i1 = classOf(m);
    if (i0 == i1) return block;
    if (freeLists[i1] != 0) {
        const uint32_t moved = popFree(i1);
        memmove(heap + moved, heap + block, kUnitSize * m);
        pushFree(block, i0);
        return moved;
    }
    splitFreeBlock(block, i0, i1);
    return block;
}

// While merging, a free block carries a header: stamp 0xFFFF (16 bits), size in units
// (16 bits), next and previous links (32 bits each) of a circular list whose head, at
// reference 0, lives outside the heap (no block ever starts at offset 0).
namespace {
constexpr uint16_t kFreeStamp = 0xFFFF;
}

void UnitAllocator::mergeFreeBlocks() {
    uint32_t headNext = 0;
    uint32_t headPrev = 0;
    auto next = [&](uint32_t p) { return p == 0 ? headNext : load32(p + 4); };
    auto prev = [&](uint32_t p) { return p == 0 ? headPrev : load32(p + 8); };
    auto setNext = [&](uint32_t p, uint32_t v) {
        if (p == 0) {
            headNext = v;
        } else {
            store32(p + 4, v);
        }
    };
    auto setPrev = [&](uint32_t p, uint32_t v) {
        if (p == 0) {
            headPrev = v;
        } else {
            store32(p + 8, v);
        }
    };
    auto unlink = [&](uint32_t p) {
        const uint32_t n = next(p);
        const uint32_t v = prev(p);
        setNext(v, n);
        setPrev(n, v);
    };

    if (loUnit != hiUnit) heap[loUnit] = 0;

    // Free lists of a sane heap hold fewer blocks than the heap has units; the bound
    // keeps a list that damaged data turned into a cycle from hanging the merge.
    uint32_t budget = heapSize / kUnitSize + 1;
    uint32_t listed = 0;
    for (int cls = 0; cls < kClassCount; cls++) {
        while (freeLists[cls] != 0) {
            if (budget-- == 0) {
                freeLists[cls] = 0;
                break;
            }
            const uint32_t p = popFree(cls);
            const uint32_t first = headNext;
            setNext(p, first);
            setPrev(p, 0);
            setPrev(first, p);
            headNext = p;
            store16(p, kFreeStamp);
            store16(p + 2, static_cast<uint16_t>(unitsOf(cls)));
            listed++;
        }
    }

    // A neighbour is taken only when it lies wholly inside the units' top, so merged
    // blocks never reach past the heap.
    uint32_t steps = listed;
    for (uint32_t p = headNext; p != 0 && steps-- != 0; p = next(p)) {
        for (;;) {
            const uint32_t size = load16(p + 2);
            const uint32_t p1 = p + kUnitSize * size;
            if (p1 > heapEnd || load16(p1) != kFreeStamp) break;
            const uint32_t size1 = load16(p1 + 2);
            if (size + size1 >= 0x10000 || size1 > (heapSize - p1) / kUnitSize) break;
            if (next(p1) > heapEnd || prev(p1) > heapEnd) break;
            unlink(p1);
            store16(p + 2, static_cast<uint16_t>(size + size1));
        }
    }

    steps = listed;
    while (headNext != 0 && steps-- != 0) {
        uint32_t p = headNext;
        unlink(p);
        uint32_t size = load16(p + 2);
        for (; size > kMaxBlockUnits; size -= kMaxBlockUnits, p += kUnitSize * kMaxBlockUnits) {
            pushFree(p, kClassCount - 1);
        }
        if (size == 0) continue;
        int i = classOf(size);
        if (unitsOf(i) != size) {
            i--;
            const uint32_t k = size - unitsOf(i);
            pushFree(p + kUnitSize * (size - k), static_cast<int>(k) - 1);
        }
        pushFree(p, i);
    }
}
