// Progress text and its throttling.
#include "tools/kivpack/support/progress_line.h"

#include <stdio.h>

bool ProgressLine::due(uint32_t nowMs) {
    // Unsigned subtraction keeps the interval right across a tick-count wrap: a last time of
    // 0xFFFFFF00 and a now of 0x10 give 0x110 ms.
    if (shown && nowMs - lastShown < kIntervalMs) return false;
    lastShown = nowMs;
    shown = true;
    return true;
}

std::string ProgressLine::text(uint64_t doneBytes, uint32_t nowMs) const {
    // Clamping keeps the percentage at most 100 and stops total - doneBytes below from wrapping.
    if (doneBytes > total) doneBytes = total;
    std::string out = byteCountText(doneBytes) + " of " + byteCountText(total);
    if (total > 0) {
        char percent[16];
        snprintf(percent, sizeof percent, " (%d%%)", static_cast<int>(doneBytes * 100 / total));
        out += percent;
    }
    const uint32_t elapsedMs = nowMs - start;
    if (doneBytes == 0 || elapsedMs == 0) return out;
    // Example: 1000 of 10000 bytes after 300 ms give 3333 bytes/s. The 9000 left then give (9000 +
    // 3332) / 3333 = 3 s.
    const uint64_t perSecond = doneBytes * 1000 / elapsedMs;
    out += ", " + byteCountText(perSecond) + "/s";
    if (perSecond > 0) {
        // Rounded up: "0 s left" while work remains would be wrong.
        const uint64_t left = total - doneBytes;
        out += ", " + durationText((left + perSecond - 1) / perSecond) + " left";
    }
    return out;
}

std::string byteCountText(uint64_t bytes) {
    char text[32];
    if (bytes < 1024) {
        snprintf(text, sizeof text, "%u B", static_cast<unsigned>(bytes));
        return text;
    }
    const char* const kUnits[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    double value = static_cast<double>(bytes) / 1024;
    int unit = 0;
    // 1023.96 KB would print as "1024.0 KB": the next unit takes it.
    while (value >= 1023.95 && unit < 5) {
        value /= 1024;
        unit++;
    }
    snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
    return text;
}

std::string durationText(uint64_t seconds) {
    char text[48];
    if (seconds < 60) {
        snprintf(text, sizeof text, "%u s", static_cast<unsigned>(seconds));
    } else if (seconds < 3600) {
        // Example: 125 seconds give "2 min 05 s". Past an hour, whole minutes are kept and seconds
        // dropped.
        snprintf(text, sizeof text, "%u min %02u s", static_cast<unsigned>(seconds / 60),
                 static_cast<unsigned>(seconds % 60));
    } else {
        snprintf(text, sizeof text, "%llu h %02u min",
                 static_cast<unsigned long long>(seconds / 3600),
                 static_cast<unsigned>(seconds % 3600 / 60));
    }
    return text;
}
