// The installer's command line: the tail passed on to started programs, the silent
// switch, and the switches for unattended runs (destination, log file, help).
#pragma once

struct CommandLineResult {
    char commandTail[1024];
    bool silent;
    bool help;               // /? or /h: the list of switches, nothing is installed
    char destination[1024];  // /d: the folder as given (quotes removed), empty without it
    char logFile[1024];      // /log: the log file as given, empty without it
};

// Switches begin with "/" or "-". The silent switch may stand anywhere outside double
// quotes ("x/s" counts); the others only at the start of a word of the tail (so that the
// slashes inside a path such as C:/dir are no switches), optionally inside a double quote
// that opens there ("/d=C:\Program Files\App"). A value runs to the first blank outside
// double quotes; its quotes are dropped. The tail itself stays as it was given.
void parseCommandLine(const char* commandLine, CommandLineResult* result);
