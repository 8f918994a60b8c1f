// The installer's command line: the tail passed on to started programs, and the
// silent switch.
#pragma once

struct CommandLineResult {
    char commandTail[1024];
    bool silent;
};

void ParseCommandLine(const char* commandLine, CommandLineResult* result);
