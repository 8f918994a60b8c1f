// Log lines on their way into the start dialog's log. Ordinary lines wait here and go into
// the control together: every insertion into the rich edit control costs time that grows
// with the text it holds (under Wine, a line per file took more than half of the time of a
// silent install of 1,500 small files). Lines wait while the window is hidden (until it
// shows, or the buffer is full) and at most kDelay milliseconds while it shows.
#pragma once

#include <stdint.h>

class PendingLog {
public:
    static constexpr uint32_t kCapacity = 32768;
    static constexpr uint32_t kDelay = 100;

    // Adds a line and its line break ("\r\n"); false when they do not fit (take the text
    // first, and a line that cannot fit an empty buffer goes in by itself).
    bool add(const char* line);
    bool empty() const { return length == 0; }
    // Whether the waiting lines are to go in now, at `now` (milliseconds, wrapping).
    bool due(uint32_t now, bool visible) const {
        return length != 0 && visible && now - since >= kDelay;
    }
    // The waiting text, valid until the next add; the buffer is empty again from `now`.
    const char* take(uint32_t now);

private:
    char text[kCapacity + 1];
    uint32_t length = 0;
    uint32_t since = 0;  // when the text was last taken
};
