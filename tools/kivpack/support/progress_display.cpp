// The progress line on a terminal.
#include "tools/kivpack/support/progress_display.h"

#include <stdio.h>
#include <unistd.h>

#include "base/os.h"

// The line's clock starts at construction, so the rate counts time from here, not from the first
// update.
ProgressDisplay::ProgressDisplay(uint64_t totalBytes, bool enabled)
    : line(totalBytes, os::TickCount()), on(enabled) {}

void ProgressDisplay::update(uint64_t doneBytes) {
    if (!on) return;
    const uint32_t now = os::TickCount();
    if (!line.due(now)) return;
    const std::string text = line.text(doneBytes, now);
    // Blanks over the rest of a longer line before.
    const size_t pad = shownWidth > text.size() ? shownWidth - text.size() : 0;
    // \r returns to the line start, and %*s writes pad blanks after the text.
    fprintf(stderr, "\r%s%*s", text.c_str(), static_cast<int>(pad), "");
    fflush(stderr);
    shownWidth = text.size();
}

void ProgressDisplay::clear() {
    if (shownWidth == 0) return;
    // Blanks of the shown width erase the line, and the final \r leaves the cursor at its start
    // for the next output.
    fprintf(stderr, "\r%*s\r", static_cast<int>(shownWidth), "");
    fflush(stderr);
    shownWidth = 0;
}

bool ProgressDisplay::stderrIsTerminal() { return isatty(fileno(stderr)) != 0; }
