// An append-only list of names, each with an optional UTF-16 form.
#pragma once

#include <stdint.h>

#include "base/grow_array.h"

class StringList {
public:
    int32_t Add(const char* narrow, const char16_t* wide = nullptr);  // the narrow offset
    void Rewind();
    bool GetNext(const char** narrow, const char16_t** wide);
    const char* GetNextNarrow();
    bool CopyNext(char* narrow, char16_t* wide, size_t max);
    void Clear();
    int32_t Count() const { return count; }

private:
    GrowArray<char> narrowData;
    int32_t readPos = 0;
    GrowArray<char16_t> wideData;
    int32_t wideReadPos = 0;
    GrowArray<int32_t> wideIndex;
    int32_t wideIndexPos = 0;
    int32_t count = 0;
};
