#include "ui/pending_log.h"

#include "base/strings.h"

bool PendingLog::add(const char* line) {
    const size_t n = StringLength(line);
    if (n + 2 > kCapacity - length) return false;
    for (size_t i = 0; i < n; i++) text[length + i] = line[i];
    length += static_cast<uint32_t>(n);
    text[length++] = '\r';
    text[length++] = '\n';
    return true;
}

const char* PendingLog::take(uint32_t now) {
    text[length] = 0;
    length = 0;
    since = now;
    return text;
}
