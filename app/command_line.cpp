/*
 * Splits an installer command line into the tail after the program name and the switches found in
 * that tail. parseCommandLine skips the program name, quoted or not, and copies the rest into the
 * result. It then scans once for the silent switch, which may stand anywhere outside quotes, and
 * hands the tail to parseWordSwitches for /d, /log and the help switches, which must start a word.
 * Both passes keep a count of double quotes, and an odd count means the text is quoted.
 */
#include "app/command_line.h"

#include "base/strings.h"

namespace {

bool isSwitchChar(char c) { return c == '/' || c == '-'; }
// `lower` must be a lower-case ASCII letter; its capital is found by offsetting from 'a' to 'A'.
bool isLetter(char c, char lower) { return c == lower || c == lower - 'a' + 'A'; }

// The value of a switch from `p` to the end of its word into `out`; quotes toggle the
// quoted state and are dropped. Returns the end of the word; `quotes` counts on.
const char* readValue(const char* p, int* quotes, char* out, size_t size) {
    size_t n = 0;
    // A blank ends the value only while the quote count is even, so in /d="C:\Program Files" the
    // blank stays in the value.
    for (; *p != 0 && (*p != ' ' || *quotes % 2 != 0); p++) {
        if (*p == '"') {
            (*quotes)++;
        } else if (n + 1 < size) {
            out[n++] = *p;
        }
    }
    out[n] = 0;
    return p;
}

// The switches that stand at the start of a word: /d, /log, /? and /h.
void parseWordSwitches(const char* t, CommandLineResult* result) {
    int quotes = 0;
    for (const char* p = t; *p != 0;) {
        const bool wordStart = p == t || p[-1] == ' ';
        const char* s = nullptr;
        if (wordStart && quotes % 2 == 0) {
            if (isSwitchChar(*p)) s = p;
            if (*p == '"' && isSwitchChar(p[1])) s = p + 1;
        }
        if (s == nullptr) {
            if (*p == '"') quotes++;
            p++;
            continue;
        }
        // Counting the opening quote here keeps the blanks inside it from ending the value,
        // because readValue then starts with an odd count.
        if (s != p) quotes++;  // the quote that opens before the switch
        const char* name = s + 1;
        char* out = nullptr;
        if (isLetter(name[0], 'l') && isLetter(name[1], 'o') && isLetter(name[2], 'g')) {
            out = result->logFile;
            name += 3;
        } else if (isLetter(name[0], 'd')) {
            out = result->destination;
            name += 1;
        }
        if (out != nullptr) {
            if (*name == '=') name++;
            char value[1024];
            p = readValue(name, &quotes, value, sizeof value);
            if (value[0] != 0) CopyString(out, value);
            continue;
        }
        // Three bytes hold at most two characters. So /help reads as "he" and sets nothing, while
        // /h gives "h" and sets help.
        char word[3];
        p = readValue(name, &quotes, word, sizeof word);
        if ((word[0] == '?' || isLetter(word[0], 'h')) && word[1] == 0) result->help = true;
    }
}

}  // namespace

void parseCommandLine(const char* line, CommandLineResult* result) {
    result->commandTail[0] = 0;
    result->silent = false;
    result->help = false;
    result->destination[0] = 0;
    result->logFile[0] = 0;
    const char* scan = line;
    if (line[0] == '"') {
        // With a quoted program name, the scan starts at its closing quote. Without a closing
        // quote, the result stays empty.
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
        // A slash counts anywhere, but a dash only at the start of a word, so "x/s" is silent and
        // "x-s" is not.
        const bool switchChar = t[i] == '/' || (t[i] == '-' && (i == 0 || t[i - 1] == ' '));
        if (switchChar && (t[i + 1] == 's' || t[i + 1] == 'S') &&
            (t[i + 2] == 0 || t[i + 2] == ' ')) {
            result->silent = true;
            break;
        }
    }
    if (onlyBlanks) {
        result->commandTail[0] = 0;
        return;
    }
    parseWordSwitches(t, result);
}
