// Log lines on their way into the start dialog's log. Ordinary lines wait here and go into
// the control together: every insertion into the rich edit control costs time that grows
// with the text it holds (under Wine, a line per file took more than half of the time of a
// silent install of 1,500 small files). While the window shows, lines wait at most kDelay
// milliseconds; while it is hidden (a silent run) they wait until it shows, which a run
// without errors never does, up to the most text the log holds.
#pragma once

#include <stdint.h>

class PendingLog {
public:
    // The most text the log control takes, and so the most that waits.
    static constexpr uint32_t kCapacity = 4194304;
    static constexpr uint32_t kDelay = 100;

    PendingLog() = default;
    ~PendingLog();
    PendingLog(const PendingLog&) = delete;
    PendingLog& operator=(const PendingLog&) = delete;

    // Adds a line and its line break ("\r\n"); false when they do not fit into kCapacity or
    // memory (take the text first; a line that cannot wait goes in by itself).
    bool add(const char* line);
    bool empty() const { return length == 0; }
    // Whether the waiting lines are to go in now, at `now` (milliseconds, wrapping).
    bool due(uint32_t now, bool visible) const {
        return length != 0 && visible && now - since >= kDelay;
    }
    // The waiting text, valid until the next add; nothing waits from `now` on.
    const char* take(uint32_t now);

private:
    char* text = nullptr;
    uint32_t length = 0;
    uint32_t room = 0;   // bytes allocated, the terminator included
    uint32_t since = 0;  // when the text was last taken
};
