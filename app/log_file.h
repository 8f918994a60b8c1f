// The log file of the /log switch: every line of the run's log and the warnings of the
// start dialog, in UTF-8, written through at once so that a run that is killed leaves
// what it did; the last line gives the exit code and its meaning.
#pragma once

#include <stdint.h>

// Every exit code a run can end with, in the order of their meanings' texts.
constexpr uint8_t kExitCodes[] = {0, 1, 2, 3, 5, 6, 8, 9, 255};

// Creates (or empties) the file `name`; false when it cannot be created.
bool openLogFile(const char* name);
// One line of text in the ANSI code page; nothing without an open file.
void writeLogLine(const char* text);
// The exit code's line, then the file is closed.
void closeLogFile(int exitCode);
// The meaning of an exit code, in the messages' language.
const char* exitCodeMeaning(int exitCode);
