// A heap array that grows by a quarter plus 32 elements; a failed allocation is
// the fatal out-of-memory error. Elements are plain data: no constructors run.
#pragma once

#include <stdint.h>
#include <string.h>

#include "base/memory.h"

// Count and capacity are int32. Growing calls reallocate only once count passes capacity, so
// pointers from Data or operator[] may move then. Lowering the count never shrinks the block, and
// Reset frees it.
template <typename T>
class GrowArray {
public:
    GrowArray() = default;
    explicit GrowArray(int32_t n) {
        if (n > 0) {
            data = static_cast<T*>(MemAllocOrDie(static_cast<size_t>(n) * sizeof(T)));
            count = capacity = n;
        }
    }
    ~GrowArray() { MemFree(data); }
    GrowArray(const GrowArray&) = delete;
    GrowArray& operator=(const GrowArray&) = delete;

    void Grow(int32_t n) {
        count += n;
        if (capacity < count) {
            // Example: capacity 100 and count 101 give 100 + 25 + 32 = 157; from capacity 0 the
            // first growth gives 32, or count if that is more.
            int32_t newCapacity = capacity + capacity / 4 + 32;
            if (newCapacity < count) newCapacity = count;
            T* block =
                static_cast<T*>(MemRealloc(data, static_cast<size_t>(newCapacity) * sizeof(T)));
            if (block == nullptr) OutOfMemory();
            data = block;
            capacity = newCapacity;
        }
    }
    void SetCount(int32_t n) {
        if (n > capacity) {
            // Grow adds the difference to count, so count ends at n; at or below capacity only the
            // count changes, with no allocation.
            Grow(n - count);
        } else {
            count = n;
        }
    }
    void Append(const T* items, int32_t n) {
        // Taken before Grow raises the count; the copy follows Grow because the block may move.
        const int32_t at = count;
        Grow(n);
        memcpy(data + at, items, static_cast<size_t>(n) * sizeof(T));
    }
    void Push(const T& item) { Append(&item, 1); }
    void Reset() {
        MemFree(data);
        data = nullptr;
        count = capacity = 0;
    }

    T& operator[](int32_t i) { return data[i]; }
    const T& operator[](int32_t i) const { return data[i]; }
    T* Data() { return data; }
    const T* Data() const { return data; }
    int32_t Count() const { return count; }
    int32_t Capacity() const { return capacity; }

private:
    T* data = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
};
