#include "app/command_line.h"

#include "base/strings.h"

void ParseCommandLine(const char* line, CommandLineResult* result) {
    result->commandTail[0] = 0;
    result->silent = false;
    const char* scan = line;
    if (line[0] == '"') {
        scan = FindChar(line + 1, '"');
        if (scan == nullptr) return;
    }
    const char* tail = scan;
    while (*tail != 0 && *tail != ' ' && *tail != '/') tail++;
    if (*tail == 0) return;
    CopyBounded(result->commandTail, tail, sizeof result->commandTail);

    const char* t = result->commandTail;
    int quotes = 0;
    bool onlyBlanks = true;
    for (int i = 0; t[i] != 0; i++) {
        if (t[i] == '"') quotes++;
        if (t[i] != ' ') onlyBlanks = false;
        if (quotes % 2 != 0) continue;
        const bool switchChar = t[i] == '/' || (t[i] == '-' && (i == 0 || t[i - 1] == ' '));
        if (switchChar && (t[i + 1] == 's' || t[i + 1] == 'S') &&
            (t[i + 2] == 0 || t[i + 2] == ' ')) {
            result->silent = true;
            break;
        }
    }
    if (onlyBlanks) result->commandTail[0] = 0;
}
