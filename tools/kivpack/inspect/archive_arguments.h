// The arguments of the commands that read one archive (list, test, extract): their own
// switches, "--codepage N", "-C FOLDER" where the command takes it, and the ARCHIVE.
#pragma once

#include <stdint.h>

#include <initializer_list>
#include <string>

#include "tools/kivpack/support/code_page_text.h"

// A switch of a command: the option `name` sets `*on`.
struct ArchiveSwitch {
    const char* name;
    bool* on;
};

struct ArchiveArguments {
    const char* archiveName = nullptr;
    uint32_t codePage = kDefaultArchiveCodePage;
    bool takesFolder = false;  // "-C FOLDER" is an option of the command
    std::string folder = ".";
};

// Prints a usage error; the exit code for it.
int usageError(const std::string& message);

// Reads the arguments of `command` into `out`. False after a usage error, which is printed
// and whose exit code is in `exitCode`.
bool readArchiveArguments(const char* command, int argc, char** argv,
                          std::initializer_list<ArchiveSwitch> switches, ArchiveArguments& out,
                          int& exitCode);
