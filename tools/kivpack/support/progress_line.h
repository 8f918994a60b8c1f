// The text of a progress line (bytes done of the total, rate, time left) and how often it
// may change. Times are milliseconds of a tick count, which may wrap.
#pragma once

#include <stdint.h>

#include <string>

class ProgressLine {
public:
    // A terminal line changes at most four times a second: more is flicker, and each line
    // costs a write.
    static constexpr uint32_t kIntervalMs = 250;

    ProgressLine(uint64_t totalBytes, uint32_t startMs) : total(totalBytes), start(startMs) {}

    void setTotal(uint64_t totalBytes) { total = totalBytes; }
    // Whether a new line is due at `nowMs`: the first one at once, each later one an
    // interval after the last; true records `nowMs` as the time of the line shown.
    bool due(uint32_t nowMs);
    // "12.5 MB of 40.0 MB (31%), 8.2 MB/s, 4 s left": the rate and the time left once
    // something is done.
    std::string text(uint64_t doneBytes, uint32_t nowMs) const;

private:
    uint64_t total;
    uint32_t start;
    uint32_t lastShown = 0;
    bool shown = false;
};

// Bytes with a unit for the eye: "999 B", "1.5 KB", "12.0 MB", "2.3 GB" (units of 1024).
std::string byteCountText(uint64_t bytes);
// Whole seconds for the eye: "45 s", "3 min 05 s", "2 h 07 min".
std::string durationText(uint64_t seconds);
