// The reports of the installer's code that kivpack runs, as lines on stderr in UTF-8.
#pragma once

#include <stdint.h>

#include <string>

#include "base/error_report.h"

class ProgressDisplay;

class ErrorPrinter : public ErrorSink {
public:
    explicit ErrorPrinter(ProgressDisplay* progressLine) : progress(progressLine) {}

    bool acceptsReports() override { return !muted; }
    void logError(const char* text) override;
    bool askRetryWrite(const char* /*name*/) override { return false; }
    void prepareFatalExit(ExitCode code) override;

    // The entry being worked on: its name as the installer's code writes it into a
    // report (the system's ANSI code page), and as kivpack shows it.
    void setCurrentName(const std::string& narrow, const std::string& utf8);

    bool muted = false;
    int errors = 0;

private:
    ProgressDisplay* progress;
    std::string currentNarrow;
    std::string currentUtf8;
};

// A report in UTF-8: `text` is in `ansiCodePage`, and an occurrence of `narrowName` in it
// becomes `utf8Name`, which keeps the letters that code page lacks.
std::string reportLine(const std::string& text, const std::string& narrowName,
                       const std::string& utf8Name, uint32_t ansiCodePage);
