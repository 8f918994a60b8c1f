/*
 * Lines go into one buffer, each followed by CR LF, and the buffer doubles as it fills. take
 * terminates the text and empties the buffer but keeps its memory. It also restarts the delay that
 * due measures.
 */
#include "ui/pending_log.h"

#include "base/memory.h"
#include "base/strings.h"

namespace {

constexpr uint32_t kFirstRoom = 32768;

}  // namespace

PendingLog::~PendingLog() { MemFree(text); }

bool PendingLog::add(const char* line) {
    const size_t n = StringLength(line);
    // length never exceeds kCapacity, so the subtraction cannot wrap.
    if (n + 2 > kCapacity - length) return false;
    const uint32_t needed = length + static_cast<uint32_t>(n) + 3;  // break and terminator
    if (needed > room) {
        uint32_t grown = room != 0 ? room : kFirstRoom;
        while (grown < needed) grown *= 2;
        char* larger = static_cast<char*>(MemRealloc(text, grown));
        if (larger == nullptr) return false;
        text = larger;
        room = grown;
    }
    for (size_t i = 0; i < n; i++) text[length + i] = line[i];
    length += static_cast<uint32_t>(n);
    text[length++] = '\r';
    text[length++] = '\n';
    return true;
}

const char* PendingLog::take(uint32_t now) {
    since = now;
    // Nothing was ever added, so there is no buffer; the waiting text is empty.
    if (text == nullptr) return "";
    text[length] = 0;
    length = 0;
    return text;
}
