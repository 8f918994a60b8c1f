// Heap memory of the whole system: one allocator, one out-of-memory path.
#pragma once

#include <stddef.h>

void* MemAlloc(size_t size);                 // not zeroed; null on failure
void* MemRealloc(void* block, size_t size);  // null on failure, the old block then stays valid
void MemFree(void* block);                   // null is ignored

// The fatal out-of-memory error. The run layer installs the handler that logs
// the message and ends the process; without one the process ends with code 8.
using OutOfMemoryHandler = void (*)();
void SetOutOfMemoryHandler(OutOfMemoryHandler handler);
[[noreturn]] void OutOfMemory();

// MemAlloc, or the fatal out-of-memory error.
void* MemAllocOrDie(size_t size);
// A zeroed block, or the fatal out-of-memory error. Large blocks come zeroed from the
// system, so that pages never touched cost nothing.
void* MemAllocZeroedOrDie(size_t size);
