// Heap memory through the platform seam, and the global allocation operators
// routed through it, so that no part of the system reaches another allocator.
#include "base/memory.h"

#include <new>

#include "base/os.h"

namespace {
OutOfMemoryHandler gOutOfMemoryHandler = nullptr;
}

void* MemAlloc(size_t size) { return os::HeapAlloc(size); }

void* MemRealloc(void* block, size_t size) {
    if (block == nullptr) return MemAlloc(size);
    return os::HeapRealloc(block, size);
}

void MemFree(void* block) {
    if (block != nullptr) os::HeapFree(block);
}

void SetOutOfMemoryHandler(OutOfMemoryHandler handler) { gOutOfMemoryHandler = handler; }

void OutOfMemory() {
    if (gOutOfMemoryHandler != nullptr) gOutOfMemoryHandler();
    os::ExitProcess(8);
}

void* MemAllocZeroedOrDie(size_t size) {
    void* block = os::HeapAllocZeroed(size);
    if (block == nullptr) OutOfMemory();
    return block;
}

void* MemAllocOrDie(size_t size) {
    void* block = MemAlloc(size);
    if (block == nullptr) OutOfMemory();
    return block;
}
