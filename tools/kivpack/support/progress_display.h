// The progress line on stderr: redrawn in place with '\r' while work goes on, cleared at
// the end; shown only on a terminal, so that logs and pipes get no control characters.
#pragma once

#include <stdint.h>

#include <string>

#include "tools/kivpack/support/progress_line.h"

class ProgressDisplay {
public:
    // `enabled` false: the display stays silent.
    ProgressDisplay(uint64_t totalBytes, bool enabled);
    ~ProgressDisplay() { clear(); }
    ProgressDisplay(const ProgressDisplay&) = delete;
    ProgressDisplay& operator=(const ProgressDisplay&) = delete;

    void update(uint64_t doneBytes);
    // Removes the line, before other output and at the end; the next update draws it again.
    void clear();
    void setTotal(uint64_t totalBytes) { line.setTotal(totalBytes); }

    // Whether stderr is a terminal.
    static bool stderrIsTerminal();

private:
    ProgressLine line;
    bool on;
    size_t shownWidth = 0;
};
