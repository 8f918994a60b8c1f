// Printing the reports of the installer's code.
#include "tools/kivpack/support/error_printer.h"

#include <stdio.h>

#include "archive/disk_file.h"
#include "base/os.h"
#include "tools/kivpack/support/code_page_text.h"
#include "tools/kivpack/support/progress_display.h"

std::string reportLine(const std::string& text, const std::string& narrowName,
                       const std::string& utf8Name, uint32_t ansiCodePage) {
    // An empty name is not searched, since find would match it at 0. Only the first occurrence is
    // replaced: with "Cannot open X" and narrowName X, the result is "Cannot open " converted,
    // then utf8Name unchanged.
    const size_t at = narrowName.empty() ? std::string::npos : text.find(narrowName);
    if (at == std::string::npos) return utf8FromCodePage(ansiCodePage, text);
    return utf8FromCodePage(ansiCodePage, text.substr(0, at)) + utf8Name +
           utf8FromCodePage(ansiCodePage, text.substr(at + narrowName.size()));
}

void ErrorPrinter::setCurrentName(const std::string& narrow, const std::string& utf8) {
    currentNarrow = narrow;
    currentUtf8 = utf8;
}

void ErrorPrinter::logError(const char* text) {
    errors++;
    // The progress line is cleared first so that the report does not start in the middle of it.
    if (progress != nullptr) progress->clear();
    fflush(stdout);  // the entry lines before it come first, also into one pipe
    // The installer's code formats its reports in the system's ANSI code page, so that page
    // converts them.
    const std::string line = reportLine(text, currentNarrow, currentUtf8, os::AnsiCodePage());
    fprintf(stderr, "kivpack: %s\n", line.c_str());
}

void ErrorPrinter::prepareFatalExit(ExitCode /*code*/) {
    DiskFile::closeAll();  // a half-written output file is deleted
    if (progress != nullptr) progress->clear();
    fflush(stdout);
}
