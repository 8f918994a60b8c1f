// Where `kivpack extract` writes, per platform (extract_place_posix.cpp,
// extract_place_win32.cpp): the folder it enters, the code pages the installer's code
// names files in, and the interrupt that stops it as the installer's Cancel does; and the
// name under which list, test and extract let the installer's code open the archive.
#pragma once

#include <stdint.h>

#include <string>

// A name of the archive `name` that leads to it from any current folder and reads the same
// in any code page (the installer's code reads names in the archive's code page, where
// the user's name may read otherwise); empty when it cannot be opened.
std::string stableArchiveName(const char* name);
// Makes the existing folder `folder` the current one; false with a message in `error`.
bool enterFolder(const std::string& folder, std::string& error);
// Names without a UTF-16 form are turned into file names as on systems whose ANSI code
// page is `ansiCodePage`. On Windows the system's own code pages stay: there the
// installer would use them too.
void useSystemCodePages(uint32_t ansiCodePage);
// An interrupt (SIGINT, SIGTERM, SIGHUP; Ctrl+C on Windows) calls `stop`; a second one
// ends the process at once.
void stopOnInterrupt(void (*stop)());
