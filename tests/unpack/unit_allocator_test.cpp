#include "unpack/unit_allocator.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr uint32_t kMb = 1 << 20;

// A 1 MB heap whose gap between loUnit and hiUnit holds exactly gapUnits units; the
// context units taken to get there are zeroed, as the model's contexts would be written.
void narrowGap(UnitAllocator& a, uint32_t gapUnits) {
    while (a.hiUnit - a.loUnit > gapUnits * UnitAllocator::kUnitSize) {
        const uint32_t c = a.takeContextUnit();
        memset(a.heap + c, 0, UnitAllocator::kUnitSize);
    }
}

TEST(UnitAllocator, SizeClasses) {
    const uint32_t kUnits[] = {1,  2,  3,  4,  6,   8,   10,  12,  15,  18,  21,  24, 28,
                               32, 36, 40, 44, 48,  52,  56,  60,  64,  68,  72,  76, 80,
                               84, 88, 92, 96, 100, 104, 108, 112, 116, 120, 124, 128};
    for (int i = 0; i < UnitAllocator::kClassCount; i++)
        EXPECT_EQ(UnitAllocator::unitsOf(i), kUnits[i]);
    struct Case {
        uint32_t units;
        int cls;
    };
    const Case kCases[] = {{1, 0},   {4, 3},   {5, 4},   {6, 4},   {7, 5},    {13, 8},
                           {24, 11}, {25, 12}, {28, 12}, {29, 13}, {127, 37}, {128, 37}};
    for (const Case& c : kCases) EXPECT_EQ(UnitAllocator::classOf(c.units), c.cls) << c.units;
}

TEST(UnitAllocator, LayoutOfAFreshHeap) {
    struct Case {
        uint32_t mb, unitsStart, heapEnd;
    };
    const Case kCases[] = {
        {1, 131128, 1048572},
        {2, 2 * kMb - 12 * (2 * kMb / 8 / 12 * 7), 2 * kMb / 12 * 12},
        {3, 3 * kMb - 12 * (3 * kMb / 8 / 12 * 7), 3 * kMb},
    };
    for (const Case& c : kCases) {
        UnitAllocator a;
        a.setHeapSize(c.mb);
        EXPECT_EQ(a.heapSize, c.mb * kMb);
        EXPECT_EQ(a.heapEnd, c.heapEnd);
        EXPECT_EQ(a.textPos, 0u);
        EXPECT_EQ(a.unitsStart, c.unitsStart);
        EXPECT_EQ(a.loUnit, c.unitsStart);
        EXPECT_EQ(a.hiUnit, c.mb * kMb);
        EXPECT_EQ(a.mergeCountdown, 0);
    }
}

// A smaller heap reuses the block it fits in, laid out as a fresh one, with zeros behind
// its own end again (the larger heap wrote there); a larger one gets a new block; no heap
// exceeds the cap.
TEST(UnitAllocator, SmallerHeapsReuseTheBlockAndTheCapHolds) {
    UnitAllocator a;
    a.setHeapSize(2);
    uint8_t* const block = a.heap;
    memset(a.heap, 0xA5, 2 * kMb);
    a.setHeapSize(1);
    EXPECT_EQ(a.heap, block);
    EXPECT_EQ(a.heapSize, kMb);
    EXPECT_EQ(a.heapEnd, 1048572u);
    EXPECT_EQ(a.unitsStart, 131128u);
    EXPECT_EQ(a.hiUnit, kMb);
    const std::vector<uint8_t> zeros(UnitAllocator::kUnitSize + UnitAllocator::kSlack, 0);
    EXPECT_EQ(memcmp(a.heap + a.heapEnd, zeros.data(), zeros.size()), 0);
    a.setHeapSize(3);
    EXPECT_EQ(a.heapSize, 3 * kMb);

    const uint32_t saved = UnitAllocator::maxHeapSize;
    UnitAllocator::maxHeapSize = 100000;
    UnitAllocator capped;
    capped.setHeapSize(256);
    EXPECT_EQ(capped.heapSize, 100000u);
    EXPECT_EQ(capped.heapEnd, 99996u);
    UnitAllocator::maxHeapSize = saved;
}

TEST(UnitAllocator, SameSizeKeepsTheAllocationAndOrderOneReleasesIt) {
    UnitAllocator a;
    a.setHeapSize(1);
    uint8_t* const first = a.heap;
    (void)a.takeContextUnit();
    a.setHeapSize(1);
    EXPECT_EQ(a.heap, first);
    a.resetHeap();
    EXPECT_EQ(a.hiUnit, kMb);
    a.releaseHeap();
    EXPECT_FALSE(a.hasHeap());
    EXPECT_EQ(a.heapSize, 0u);
}

TEST(UnitAllocator, ContextsComeFromTheTopBlocksFromTheBottom) {
    UnitAllocator a;
    a.setHeapSize(1);
    EXPECT_EQ(a.takeContextUnit(), kMb - 12);
    EXPECT_EQ(a.takeContextUnit(), kMb - 24);
    EXPECT_EQ(a.takeUnits(37), 131128u);
    EXPECT_EQ(a.takeUnits(2), 131128u + 128 * 12);
    EXPECT_EQ(a.loUnit, 131128u + 131 * 12);
}

TEST(UnitAllocator, FreeListsAreLastInFirstOut) {
    UnitAllocator a;
    a.setHeapSize(1);
    const uint32_t b1 = a.takeUnits(4);
    const uint32_t b2 = a.takeUnits(4);
    a.releaseBlock(b1, 5);  // 5 units live in the 6-unit class
    a.releaseBlock(b2, 6);
    EXPECT_EQ(a.freeCount(4), 2u);
    EXPECT_EQ(a.takeUnits(4), b2);
    EXPECT_EQ(a.takeUnits(4), b1);
    const uint32_t c = a.takeUnits(0);
    a.releaseBlock(c, 1);
    EXPECT_EQ(a.takeContextUnit(), kMb - 12);  // the gap comes before free list 0
}

TEST(UnitAllocator, SplitLeavesTheRestInTheLargestFittingClasses) {
    struct Piece {
        int cls;
        uint32_t offsetUnits;
    };
    struct Case {
        int oldCls, newCls;
        std::vector<Piece> pieces;
    };
    const Case kCases[] = {
        {37, 0, {{36, 1}, {2, 125}}},  // 127 = 124 + 3
        {4, 0, {{3, 1}, {0, 5}}},      // 5 = 4 + 1
        {11, 3, {{9, 4}, {1, 22}}},    // 20 = 18 + 2
        {5, 1, {{4, 2}}},              // 6 exactly
        {12, 11, {{3, 24}}},           // 4 exactly
    };
    for (const Case& c : kCases) {
        UnitAllocator a;
        a.setHeapSize(1);
        const uint32_t block = a.takeUnits(c.oldCls);
        narrowGap(a, 0);
        a.releaseBlock(block, UnitAllocator::unitsOf(c.oldCls));
        a.mergeCountdown = 5;  // no merge on this slow call
        EXPECT_EQ(a.takeUnits(c.newCls), block);
        uint32_t total = 0;
        for (int i = 0; i < UnitAllocator::kClassCount; i++) total += a.freeCount(i);
        EXPECT_EQ(total, c.pieces.size());
        for (const Piece& p : c.pieces) {
            EXPECT_EQ(a.freeHead(p.cls), block + 12 * p.offsetUnits) << c.oldCls << "->" << p.cls;
        }
        EXPECT_EQ(a.mergeCountdown, 5);
    }
}

TEST(UnitAllocator, MergeJoinsNeighboursAndCutsFromTheStart) {
    UnitAllocator a;
    a.setHeapSize(1);
    const uint32_t b1 = a.takeUnits(37);  // 128 units
    const uint32_t b2 = a.takeUnits(4);   // 6
    const uint32_t b3 = a.takeUnits(37);  // 128
    const uint32_t b4 = a.takeUnits(0);   // 1
    const uint32_t fence = a.takeUnits(0);
    memset(a.heap + fence, 0, 12);
    const uint32_t lone = a.takeUnits(1);  // 2, not adjacent to the others
    narrowGap(a, 0);
    a.releaseBlock(b3, 128);
    a.releaseBlock(b1, 128);
    a.releaseBlock(b4, 1);
    a.releaseBlock(b2, 6);
    a.releaseBlock(lone, 2);
    // 128 + 6 + 128 + 1 = 263 units in a row become two 128-unit blocks from the start and
    // 7 = 6 + 1 units, the single one at the end. The first slow call merges; nothing of 4
    // units is free then, so the 6-unit piece is split.
    ASSERT_EQ(a.mergeCountdown, 0);
    EXPECT_EQ(a.takeUnits(3), b1 + 12 * 256);
    EXPECT_EQ(a.mergeCountdown, 255);
    EXPECT_EQ(a.freeCount(37), 2u);
    EXPECT_EQ(a.freeCount(4), 0u);
    EXPECT_EQ(a.freeCount(0), 1u);
    EXPECT_EQ(a.freeHead(0), b1 + 12 * 262);
    EXPECT_EQ(a.freeCount(1), 2u);
    EXPECT_EQ(a.freeHead(1), b1 + 12 * 260);
    EXPECT_EQ(a.takeUnits(1), b1 + 12 * 260);
    EXPECT_EQ(a.takeUnits(1), lone);
    EXPECT_EQ(a.takeUnits(37), b1 + 12 * 128);  // the later cut was pushed last
    EXPECT_EQ(a.takeUnits(37), b1);
}

TEST(UnitAllocator, MergeNeverTakesTheGap) {
    UnitAllocator a;
    a.setHeapSize(1);
    const uint32_t b = a.takeUnits(0);
    narrowGap(a, 2);
    a.heap[a.loUnit] = 0xFF;  // the gap's first bytes look like a free block's stamp
    a.heap[a.loUnit + 1] = 0xFF;
    a.heap[a.loUnit + 2] = 2;
    a.heap[a.loUnit + 3] = 0;
    while (a.loUnit != b + 12) (void)a.takeUnits(0);
    a.releaseBlock(b, 1);
    const uint32_t start = a.unitsStart;
    EXPECT_EQ(a.takeUnits(2), start - 36);  // 3 units: merge, then below the units area
    EXPECT_EQ(a.freeHead(0), b);
}

TEST(UnitAllocator, UnitsGrowDownIntoTheTextArea) {
    UnitAllocator a;
    a.setHeapSize(1);
    narrowGap(a, 0);
    a.mergeCountdown = 3;
    const uint32_t start = a.unitsStart;
    EXPECT_EQ(a.takeUnits(1), start - 24);
    EXPECT_EQ(a.mergeCountdown, 2);
    a.textPos = a.unitsStart - 13;
    EXPECT_EQ(a.takeContextUnit(), start - 36);  // 13 > 12
    a.textPos = a.unitsStart - 12;
    EXPECT_EQ(a.takeContextUnit(), 0u);  // the text area keeps at least one more byte
    EXPECT_EQ(a.mergeCountdown, 0);
    EXPECT_EQ(a.takeContextUnit(), 0u);  // this slow call merges again
    EXPECT_EQ(a.mergeCountdown, 254);
}

TEST(UnitAllocator, GrowAndShrinkMoveOnlyAcrossClasses) {
    UnitAllocator a;
    a.setHeapSize(1);
    const uint32_t b = a.takeUnits(UnitAllocator::classOf(5));
    for (int i = 0; i < 72; i++) a.heap[b + i] = static_cast<uint8_t>(i + 1);
    EXPECT_EQ(a.growBlock(b, 5), b);  // 5 and 6 units share a class
    const uint32_t g = a.growBlock(b, 6);
    EXPECT_NE(g, b);
    EXPECT_EQ(memcmp(a.heap + g, std::vector<uint8_t>{1, 2, 3, 4, 5}.data(), 5), 0);
    EXPECT_EQ(a.heap[g + 71], 72);
    EXPECT_EQ(a.freeHead(4), b);

    // A free block of the smaller class is reused; otherwise the block is split in place.
    const uint32_t s = a.shrinkBlock(g, 7, 6);
    EXPECT_EQ(s, b);
    EXPECT_EQ(a.heap[b + 71], 72);
    EXPECT_EQ(a.freeHead(5), g);
    EXPECT_EQ(a.shrinkBlock(s, 6, 2), s);
    EXPECT_EQ(a.freeHead(3), s + 24);
}

}  // namespace
