// Names back to back in one array; wide forms only for the names that have one,
// indexed by the offset of their narrow form.
#include "base/string_list.h"

#include "base/strings.h"

int32_t StringList::Add(const char* narrow, const char16_t* wide) {
    // The offset of the new name in `narrowData` identifies it; it is also the key under which its
    // wide form is indexed.
    const int32_t offset = narrowData.Count();
    narrowData.Append(narrow, static_cast<int32_t>(StringLength(narrow)) + 1);
    // Only non-empty wide forms are stored, so `wideIndex` is ascending and matches the narrow
    // names in order.
    if (wide != nullptr && wide[0] != 0) {
        wideIndex.Push(offset);
        wideData.Append(wide, static_cast<int32_t>(WideLength(wide)) + 1);
    }
    count++;
    return offset;
}

void StringList::Rewind() { readPos = wideReadPos = wideIndexPos = 0; }

bool StringList::GetNext(const char** narrow, const char16_t** wide) {
    if (readPos >= narrowData.Count()) {
        *narrow = nullptr;
        return false;
    }
    *narrow = &narrowData[readPos];
    const char16_t* w = nullptr;
    // The next wide form belongs to this name only when its index entry equals the current offset;
    // since both lists grow in the same order, one compare per step is enough.
    if (wideIndexPos < wideIndex.Count() && wideIndex[wideIndexPos] == readPos) {
        w = &wideData[wideReadPos];
        wideIndexPos++;
        wideReadPos += static_cast<int32_t>(WideLength(w)) + 1;
    }
    // `wide` may be null for callers wanting only narrow names; otherwise it gets null for a name
    // without a wide form.
    if (wide) *wide = w;
    readPos += static_cast<int32_t>(StringLength(*narrow)) + 1;
    return true;
}

const char* StringList::GetNextNarrow() {
    const char* narrow;
    // At the end `GetNext` sets null, which is returned.
    GetNext(&narrow, nullptr);
    return narrow;
}

bool StringList::CopyNext(char* narrow, char16_t* wide, size_t max) {
    const char* n;
    const char16_t* w;
    if (narrow == nullptr || !GetNext(&n, &w)) return false;
    // `CopyStringN` leaves the copy unterminated when the name has `max` bytes or more.
    CopyStringN(narrow, n, max);
    // A name without a wide form gives an empty wide copy.
    if (wide != nullptr) WideCopyN(wide, w ? w : u"", max);
    return true;
}

void StringList::Clear() {
    narrowData.Reset();
    wideData.Reset();
    wideIndex.Reset();
    count = 0;
    // The read positions go back to the start, which the emptied arrays need.
    Rewind();
}
